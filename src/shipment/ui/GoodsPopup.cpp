/*
 * Offers dictionary matches under a goods description field while the operator types and copies a
 * chosen one into the description, alias and code fields. SetText refills the slots on each edit,
 * and painting and Take both read those slots, so a number key takes the row that was drawn. Keys
 * arrive through an event filter on the description field, because the popup itself never takes
 * the focus.
 */
#include "shipment/ui/GoodsPopup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "platform/CodePage.h"

namespace orvik {

namespace {
constexpr int kRowHeight = 15;
}

QString FromGbk(std::string_view gbk) {
    std::u16string wide = CodePage::GbkToUtf16(std::string(gbk));
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToGbk(const QString& text) { return CodePage::Utf16ToGbk(text.toStdU16String()); }

CGoodsPopup::CGoodsPopup(const CGoodsDictionary& dictionary, QLineEdit* description, QLineEdit* alias,
                         QLineEdit* codeA)
    : QWidget(description->window()), m_dictionary(dictionary), m_description(description), m_alias(alias),
      m_codeA(codeA) {
    // The 2 pixels above the rows match the offset paintEvent starts drawing at.
    setFixedSize(300, 2 + CGoodsDictionary::kSuggestions * kRowHeight + 2);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
    description->installEventFilter(this);
    // textEdited fires for typing only, so the setText calls in Take do not open the popup again.
    connect(description, &QLineEdit::textEdited, this, &CGoodsPopup::SetText);
}

void CGoodsPopup::SetText(const QString& text) {
    m_slots = m_dictionary.Suggest(ToGbk(text));
    // An empty first slot counts as no match at all and hides the popup.
    if (m_slots[0] != nullptr) {
        move(m_description->mapTo(parentWidget(), QPoint(0, m_description->height())));
        raise();
        show();
    } else {
        hide();
    }
    update();
}

const GoodsEntry* CGoodsPopup::Row(int row) const {
    return row >= 0 && row < CGoodsDictionary::kSuggestions ? m_slots[static_cast<std::size_t>(row)] : nullptr;
}

bool CGoodsPopup::Take(int row) {
    const GoodsEntry* e = Row(row);
    // Hiding keeps the old slots, so without the visibility test Enter could overwrite the fields
    // with an earlier suggestion.
    if (e == nullptr || !isVisible())
        return false;
    m_description->setText(FromGbk(e->name));
    m_alias->setText(FromGbk(e->alias));
    m_codeA->setText(FromGbk(e->code));
    hide();
    return true;
}

bool CGoodsPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_description) {
        if (event->type() == QEvent::FocusOut) {
            hide();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+3 gives row 2, the third one. The key is swallowed even when that row is empty,
            // so the field never sees it.
            if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_4)
                return Take(key->key() - Qt::Key_1) || true;
            // Enter takes the first row and is left to the dialog's keys, which move on.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                Take(0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CGoodsPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 255, 240));
    for (int i = 0; i < CGoodsDictionary::kSuggestions; ++i) {
        const GoodsEntry* e = m_slots[static_cast<std::size_t>(i)];
        if (e == nullptr)
            continue;
        QRect row(3, 2 + i * kRowHeight, width() - 6, kRowHeight);
        p.setPen(QColor(0, 128, 0));
        QString text = QString::number(i + 1) + QLatin1Char(' ') + FromGbk(e->code) + QLatin1Char(' ') +
                       FromGbk(e->name) + QLatin1Char(' ') + FromGbk(e->alias);
        p.drawText(row, Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, row.width()));
    }
}

} // namespace orvik
