#include "app/library_window.h"

#include "app/desktop_session.h"
#include "app/library_content.h"
#include "views/view_palette.h"
#include "foundation/localized_text.h"

namespace lumavoce {

LibraryWindow::LibraryWindow(DesktopSession& session, DesktopNotifications& notifications,
                             std::function<void()> openSettings, const ViewClock* clock, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_notifications(notifications)
    , m_openSettings(std::move(openSettings))
    , m_clock(clock)
{
    setObjectName(QStringLiteral("library"));
    setWindowTitle(localizedAppString(QStringLiteral("Lumavoce")));
    setLocale(appLocale());
    setMinimumSize(minimumContentSize);
    resize(defaultSize);
    setPalette(viewPalette(m_dark ? ViewScheme::dark : ViewScheme::light));
    setAutoFillBackground(true);
    connect(&m_session, &DesktopSession::storeChanged, this, &LibraryWindow::rebuildContent);
    rebuildContent();
}

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::setDark(bool dark)
{
    const bool changed = dark != m_dark;
    m_dark = dark;
    setPalette(viewPalette(dark ? ViewScheme::dark : ViewScheme::light));
    if (changed)
        Q_EMIT darknessChanged();
}

void LibraryWindow::rebuildContent()
{
    QWidget* next = makeLibraryContent(m_session, m_notifications, m_openSettings, this, m_clock);
    QWidget* previous = takeCentralWidget();
    setCentralWidget(next);
    m_content = next;
    if (previous != nullptr)
        previous->deleteLater();
}

} // namespace lumavoce
