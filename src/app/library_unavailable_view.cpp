#include "app/library_unavailable_view.h"

#include "app/desktop_session.h"
#include "views/toolkit/text_styles.h"
#include "views/view_symbols.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumavoce {

LibraryUnavailableView::LibraryUnavailableView(DesktopSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("unavailableSymbol"));
    symbol->setAlignment(Qt::AlignCenter);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("unavailableTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(textFont(TextStyle::title2, QFont::Bold));

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("unavailableDescription"));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    // A fixed width lets the wrapped text take the height it needs.
    m_description->setFixedWidth(460);

    m_description->setFont(textFont(TextStyle::body));
    m_retry = new QPushButton(retry, this);
    m_retry->setObjectName(QStringLiteral("tryAgain"));
    connect(m_retry, &QPushButton::clicked, &m_session, &DesktopSession::openStore);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_description, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(&m_session, &DesktopSession::failureChanged, this, &LibraryUnavailableView::refresh);
    refresh();
    m_symbol = symbol;
    paintSymbol();
}

void LibraryUnavailableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        paintSymbol();
    QWidget::changeEvent(event);
}

void LibraryUnavailableView::paintSymbol()
{
    if (m_symbol != nullptr)
        m_symbol->setPixmap(
            symbolPixmap(QStringLiteral("books"), 56, secondaryTextColor(palette()), devicePixelRatioF()));
}

QString LibraryUnavailableView::description() const
{
    return m_description->text();
}

void LibraryUnavailableView::refresh()
{
    m_description->setText(m_session.failure().value_or(opening));
    m_description->setFixedHeight(m_description->heightForWidth(m_description->width()));
}

} // namespace lumavoce
