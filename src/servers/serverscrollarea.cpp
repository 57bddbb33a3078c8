#include "serverscrollarea.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWidgetItem>

namespace {

// A slim bar in the panel's colours rather than the platform's grey one.
const char* const barStyleSheet =
    "QScrollBar:horizontal {"
    " height: 10px; margin: 0px 9px;"
    " background: rgba(255, 255, 255, 20); border-radius: 5px; }"
    "QScrollBar::handle:horizontal {"
    " min-width: 40px; border-radius: 5px;"
    " background: rgba(150, 185, 230, 150); }"
    "QScrollBar::handle:horizontal:hover {"
    " background: rgba(180, 210, 250, 210); }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {"
    " width: 0px; border: none; background: none; }"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {"
    " background: none; }";

// The size a layout gives a widget aligned in its cell.
QSize laidOutSize(QWidget* widget)
{
    return QWidgetItem(widget).sizeHint();
}

} // namespace

QMargins panelColumnMargins(const QWidget* widget)
{
    const QStyle* style = widget->style();
    const auto metric = [&](QStyle::PixelMetric which) {
        return style->pixelMetric(which, nullptr, widget);
    };
    return QMargins(metric(QStyle::PM_LayoutLeftMargin), metric(QStyle::PM_LayoutTopMargin),
                    metric(QStyle::PM_LayoutRightMargin), metric(QStyle::PM_LayoutBottomMargin));
}

PanelSpacing panelSpacingOf(const QWidget* widget)
{
    const QMargins margins = panelColumnMargins(widget);
    PanelSpacing spacing;
    // The row lies on the panel and each column on a group box inside it:
    // both are child widgets and take the same margins.
    spacing.rowMargins = margins.left() + margins.right();
    spacing.columnMargins = spacing.rowMargins;
    spacing.columnTopBottomMargins = margins.top() + margins.bottom();
    spacing.columnSpacing =
        widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    if (spacing.columnSpacing < 0)
        spacing.columnSpacing = widget->style()->layoutSpacing(
            QSizePolicy::GroupBox, QSizePolicy::GroupBox, Qt::Horizontal, nullptr, widget);
    return spacing;
}

ServerScrollArea::ServerScrollArea(int count, ColumnMaker make, QWidget* parent)
    : QScrollArea(parent), m_count(std::max(count, 0)), m_make(std::move(make))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is as wide as every column, built or not.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setStyleSheet(QString::fromLatin1(barStyleSheet));
    m_margins = panelColumnMargins(this);
    m_spacing = panelSpacingOf(this).columnSpacing;
    // Handed to the scroll area once it has its size (columnsResized).
    m_content = new QWidget(this);
    m_dropLater.setSingleShot(true);
    m_dropLater.setInterval(0);
    connect(&m_dropLater, &QTimer::timeout, this, &ServerScrollArea::dropFarColumns);
}

ServerScrollArea* ServerScrollArea::placeOn(QWidget* panel, int count, ColumnMaker make)
{
    auto* strip = new ServerScrollArea(count, std::move(make), panel);
    auto* holder = new QVBoxLayout(panel);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(strip, 0, Qt::AlignVCenter);
    strip->lower();
    // It spans the panel: the columns in view can be told before the panel's
    // layout first places the strip.
    strip->resize(panel->width(), strip->height());
    strip->columnsResized();
    return strip;
}

StripGeometry ServerScrollArea::stripGeometry() const
{
    return StripGeometry{m_count, m_columnSize, m_margins, m_spacing};
}

QRect ServerScrollArea::columnRect(int index) const
{
    return stripColumnRect(stripGeometry(), index);
}

void ServerScrollArea::ensureColumnVisible(int index)
{
    const QRect rect = columnRect(index);
    ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2 + m_spacing, 0);
}

// Never a vertical bar: the view is the strip's width inside its frame, also
// before the viewport has been laid out.
int ServerScrollArea::viewWidth() const
{
    return width() - 2 * frameWidth();
}

void ServerScrollArea::columnsResized()
{
    if (m_count > 0 && m_columns.isEmpty())
        build(0);
    if (!m_columns.isEmpty())
        m_columnSize = laidOutSize(m_columns.first());
    m_content->resize(stripContentSize(stripGeometry()));
    for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it)
        it.value()->setGeometry(columnRect(it.key()));
    if (widget() != m_content) {
        // Sized first, so that the bar knows its range at once.
        setWidget(m_content);
        // setWidget paints the content's background; the panel's picture
        // should show instead.
        m_content->setAutoFillBackground(false);
    }
    // The row may be higher or lower now.
    updateGeometry();
    buildNearView();
}

QWidget* ServerScrollArea::build(int index)
{
    if (QWidget* built = m_columns.value(index))
        return built;
    QWidget* column = m_make(index);
    column->setParent(m_content);
    m_columns.insert(index, column);
    if (!m_columnSize.isEmpty())
        column->setGeometry(columnRect(index));
    column->show();
    return column;
}

// Builds the columns in view first, so that their logos are asked for first,
// then those within a view's width either side.
void ServerScrollArea::buildNearView()
{
    if (m_building || m_columnSize.isEmpty())
        return;
    const QScopedValueRollback<bool> building(m_building, true);
    const StripGeometry strip = stripGeometry();
    const int scroll = horizontalScrollBar()->value();
    const int width = viewWidth();
    for (int reach : {0, width}) {
        const ColumnRange near = stripColumnsNear(strip, scroll, width, reach);
        for (int index = near.first; index < near.last; ++index)
            build(index);
    }
    m_dropLater.start();
}

// Lets go of the columns more than two views away. The gap to those built
// keeps a column that scrolls a little back and forth from being built again
// and again.
void ServerScrollArea::dropFarColumns()
{
    const int width = viewWidth();
    const ColumnRange kept =
        stripColumnsNear(stripGeometry(), horizontalScrollBar()->value(), width, 2 * width);
    for (auto it = m_columns.begin(); it != m_columns.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_columns.erase(it);
    }
}

QSize ServerScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    hint.setHeight(stripContentSize(stripGeometry()).height() +
                   horizontalScrollBar()->sizeHint().height() + 2 * frameWidth());
    return hint;
}

void ServerScrollArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // With no vertical bar, an ordinary wheel turn scrolls the row, as the
    // horizontal bar does with the wheel over it.
    if (qAbs(delta.y()) > qAbs(delta.x())) {
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    QScrollArea::wheelEvent(event);
}

void ServerScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    buildNearView();
}

void ServerScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    buildNearView();
}
