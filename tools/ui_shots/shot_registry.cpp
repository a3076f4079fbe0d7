#include "shot_registry.h"

#include <algorithm>

namespace lumavoce::shots {

namespace {

struct GroupEntry {
    QString name;
    void (*addShots)(ShotRegistry&);
};

// Filled by static ShotGroup objects before main() runs; read once by collectShots().
std::vector<GroupEntry>& groups()
{
    static std::vector<GroupEntry> entries;
    return entries;
}

} // namespace

ShotGroup::ShotGroup(const char* name, void (*addShots)(ShotRegistry&))
{
    groups().push_back(GroupEntry{QString::fromUtf8(name), addShots});
}

ShotRegistry collectShots()
{
    std::vector<GroupEntry> sorted = groups();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GroupEntry& a, const GroupEntry& b) { return a.name < b.name; });
    ShotRegistry registry;
    for (const GroupEntry& group : sorted)
        group.addShots(registry);
    return registry;
}

} // namespace lumavoce::shots
