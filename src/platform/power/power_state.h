#pragma once

// PowerState: the machine's low-power mode and heat, read when the player decides how much work
// to do ahead of the listener. GUI thread. A missing system service reads as normal.

#include <cstdint>

namespace lumavoce {

enum class ThermalState : std::uint8_t { nominal, fair, serious, critical };

class PowerState {
public:
    virtual ~PowerState() = default;

    virtual bool isLowPowerModeEnabled() const = 0;
    virtual ThermalState thermalState() const = 0;

    // True in low-power mode or when the machine runs hot (serious or critical).
    bool limitsSpeculativeWork() const
    {
        const ThermalState heat = thermalState();
        return isLowPowerModeEnabled() || heat == ThermalState::serious || heat == ThermalState::critical;
    }

protected:
    PowerState() = default;
};

// Always normal: what a machine without the power services reports.
class NormalPowerState final : public PowerState {
public:
    bool isLowPowerModeEnabled() const override { return false; }
    ThermalState thermalState() const override { return ThermalState::nominal; }
};

class FakePowerState final : public PowerState {
public:
    bool isLowPowerModeEnabled() const override { return lowPowerMode; }
    ThermalState thermalState() const override { return heat; }

    bool lowPowerMode = false;
    ThermalState heat = ThermalState::nominal;
};

} // namespace lumavoce
