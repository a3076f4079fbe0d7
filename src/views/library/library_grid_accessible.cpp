#include "views/library/library_grid_accessible.h"

#include "views/library/library_grid_model.h"
#include "views/library/library_grid_view.h"

#include <QCoreApplication>

namespace lumavoce {

namespace {

QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(LibraryGridView::staticMetaObject.className()))
        return nullptr;
    if (auto* view = qobject_cast<LibraryGridView*>(object))
        return new LibraryGridAccessible(view);
    return nullptr;
}

} // namespace

LibraryGridAccessible::LibraryGridAccessible(LibraryGridView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

LibraryGridAccessible::~LibraryGridAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_cards))
        QAccessible::deleteAccessibleInterface(id);
}

void LibraryGridAccessible::install()
{
    QAccessible::installFactory(gridFactory);
}

LibraryGridView* LibraryGridAccessible::view() const
{
    return static_cast<LibraryGridView*>(widget());
}

int LibraryGridAccessible::childCount() const
{
    return view()->model() ? view()->model()->rowCount() : 0;
}

QAccessibleInterface* LibraryGridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    const QUuid documentID = view()->model()->index(index, 0).data(LibraryGridModel::IDRole).toUuid();
    if (documentID.isNull())
        return nullptr;
    const auto found = m_cards.constFind(documentID);
    if (found != m_cards.constEnd())
        if (QAccessibleInterface* card = QAccessible::accessibleInterface(*found))
            return card;
    auto* card = new LibraryCardAccessible(view(), documentID);
    m_cards.insert(documentID, QAccessible::registerAccessibleInterface(card));
    return card;
}

int LibraryGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* card = dynamic_cast<const LibraryCardAccessible*>(child);
    return card ? card->row() : -1;
}

QAccessibleInterface* LibraryGridAccessible::childAt(int x, int y) const
{
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* LibraryGridAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

const QString& LibraryCardAccessible::playAction()
{
    static const QString name = QStringLiteral("Play");
    return name;
}

const QString& LibraryCardAccessible::moveEarlierAction()
{
    static const QString name = QStringLiteral("Move earlier");
    return name;
}

const QString& LibraryCardAccessible::moveLaterAction()
{
    static const QString name = QStringLiteral("Move later");
    return name;
}

LibraryCardAccessible::LibraryCardAccessible(LibraryGridView* view, const QUuid& documentID)
    : m_view(view)
    , m_documentID(documentID)
{
}

int LibraryCardAccessible::row() const
{
    if (!m_view)
        return -1;
    const auto* model = qobject_cast<const LibraryGridModel*>(m_view->model());
    return model ? model->rowOf(m_documentID) : -1;
}

bool LibraryCardAccessible::isValid() const
{
    return row() >= 0;
}

QWindow* LibraryCardAccessible::window() const
{
    return m_view && m_view->window() ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LibraryCardAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString LibraryCardAccessible::text(QAccessible::Text kind) const
{
    const int at = row();
    if (at < 0)
        return {};
    const QModelIndex index = m_view->model()->index(at, 0);
    switch (kind) {
    case QAccessible::Name:
        return index.data(LibraryGridModel::TitleRole).toString();
    case QAccessible::Description:
        return index.data(LibraryGridModel::SubtitleRole).toString();
    default:
        return {};
    }
}

QRect LibraryCardAccessible::rect() const
{
    const int at = row();
    if (at < 0)
        return {};
    const QRect local = m_view->visualRect(m_view->model()->index(at, 0));
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State LibraryCardAccessible::state() const
{
    QAccessible::State state;
    const int at = row();
    if (at < 0) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    const bool current = m_view->currentIndex().row() == at;
    state.selected = current;
    state.focused = current && m_view->hasFocus();
    return state;
}

void* LibraryCardAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList LibraryCardAccessible::actionNames() const
{
    return {playAction(), moveEarlierAction(), moveLaterAction()};
}

void LibraryCardAccessible::doAction(const QString& actionName)
{
    if (!m_view)
        return;
    if (actionName == playAction())
        m_view->playCard(m_documentID);
    else if (actionName == moveEarlierAction())
        m_view->moveCard(m_documentID, -1);
    else if (actionName == moveLaterAction())
        m_view->moveCard(m_documentID, +1);
}

} // namespace lumavoce
