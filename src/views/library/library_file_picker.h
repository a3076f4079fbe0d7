#pragma once

#include <QList>
#include <QUrl>

#include <functional>

class QWidget;

namespace lumavoce {

// Chooses files to import. The real one is a QFileDialog; tests give their own, since the
// platform's dialog cannot be driven offscreen.
class LibraryFilePicker {
public:
    virtual ~LibraryFilePicker() = default;
    // Opens without blocking; `closed` is called once, with the chosen files or none.
    virtual void open(QWidget* parent, std::function<void(const QList<QUrl>&)> closed) = 0;
    virtual bool isOpen() const = 0;
};

// Several files, the "PDF or EPUB" filter matching the extensions in any case.
class DialogFilePicker final : public LibraryFilePicker {
public:
    void open(QWidget* parent, std::function<void(const QList<QUrl>&)> closed) override;
    bool isOpen() const override { return m_open; }

private:
    bool m_open = false;
};

} // namespace lumavoce
