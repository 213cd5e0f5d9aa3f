/*
 * Shows up to five destination suggestions under an edit field and puts the chosen one into that
 * field. Typed text goes through SetText, which looks the matches up as GBK, fills m_slots and
 * m_valid side by side and shows or hides the widget; paintEvent draws from the same two arrays.
 * The field keeps the focus, so the choice keys arrive through eventFilter, which hands the row to
 * Take.
 */
#include "server/ui/DestinationPopup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "platform/CodePage.h"

namespace orvik {

namespace {

QString FromGbk(const std::string& gbk) {
    std::u16string wide = CodePage::GbkToUtf16(gbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

// Five rows of 15 pixels below a 2-pixel top margin end at 77, inside the fixed height of 80; a
// larger value needs a larger widget.
constexpr int kRowHeight = 15;

} // namespace

// The field's window becomes the parent and so destroys the pop-up with itself. The base data is
// held by reference and has to outlive the pop-up.
CDestinationPopup::CDestinationPopup(const CBaseData& baseData, QLineEdit* field)
    : QWidget(field->window()), m_baseData(baseData), m_field(field) {
    setObjectName(QStringLiteral("137"));
    setFixedSize(300, 80);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
    field->installEventFilter(this);
    // textEdited reports typing but not setText, so the name Take writes into the field does not
    // open the list again.
    connect(field, &QLineEdit::textEdited, this, &CDestinationPopup::SetText);
}

void CDestinationPopup::Place() {
    QPoint below = m_field->mapTo(parentWidget(), QPoint(0, m_field->height()));
    move(below);
    raise();
}

void CDestinationPopup::SetText(const QString& text) {
    // 31 UTF-16 units give at most 62 GBK bytes, the longest destination the entry form accepts.
    std::string gbk = CodePage::Utf16ToGbk(text.left(31).toStdU16String());
    m_slots = gbk.empty() ? CDestinationTable::Suggestions{} : m_baseData.Destinations().Suggest(gbk);
    bool any = false;
    for (int i = 0; i < kRows; ++i) {
        const DestinationRecord* r = m_slots[static_cast<std::size_t>(i)];
        // An empty slot counts as not valid, even when no kind is set.
        m_valid[static_cast<std::size_t>(i)] =
            r != nullptr && (m_kind == nullptr || CBaseData::KindServesDestination(m_kind, r->chineseName));
        any = any || r != nullptr;
    }
    if (any) {
        Place();
        show();
    } else {
        hide();
    }
    update();
}

const DestinationRecord* CDestinationPopup::Row(int row) const {
    return row >= 0 && row < kRows ? m_slots[static_cast<std::size_t>(row)] : nullptr;
}

// A grey row can be taken like a green one; only an empty slot is refused, and then the field
// stays as it is.
bool CDestinationPopup::Take(int row) {
    const DestinationRecord* r = Row(row);
    if (r == nullptr)
        return false;
    m_field->setText(FromGbk(r->chineseName));
    hide();
    emit Taken(r);
    return true;
}

bool CDestinationPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        if (event->type() == QEvent::FocusOut) {
            hide();
        } else if (event->type() == QEvent::KeyPress && isVisible()) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+3 gives row 2. For an empty row Take returns false, which lets the key travel
            // on to the field; true swallows it, so that Enter does not also press a default
            // button.
            if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_5)
                return Take(key->key() - Qt::Key_1);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return Take(0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CDestinationPopup::mousePressEvent(QMouseEvent*) { hide(); }

void CDestinationPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 240, 255));
    QFont numberFont(QStringLiteral("Arial Black"));
    numberFont.setPixelSize(13);
    numberFont.setWeight(QFont::ExtraBold);
    QFont textFont(QStringLiteral("宋体"));
    textFont.setPixelSize(12);
    for (int i = 0; i < kRows; ++i) {
        const DestinationRecord* r = m_slots[static_cast<std::size_t>(i)];
        if (r == nullptr)
            continue;
        QRect row(0, 2 + i * kRowHeight, width(), kRowHeight);
        p.setFont(numberFont);
        p.setPen(QColor(232, 232, 255));
        p.drawText(row.adjusted(width() - 20, 0, 0, 0), Qt::AlignVCenter, QString::number(i + 1));
        p.setFont(textFont);
        p.setPen(m_valid[static_cast<std::size_t>(i)] ? QColor(0, 128, 0) : QColor(100, 100, 100));
        p.drawText(QRect(3, row.y(), 57, kRowHeight), Qt::AlignVCenter, FromGbk(r->code));
        QString text = FromGbk(r->chineseName) + QLatin1Char(' ') + FromGbk(r->englishName);
        if (!r->postcode.empty())
            text += QLatin1Char('[') + FromGbk(r->postcode) + QLatin1Char(']');
        // The text gets 300 - 60 - 22 = 218 pixels, which keeps it clear of the code on the left
        // and the row number on the right; longer text is elided.
        QRect textRect(60, row.y(), width() - 60 - 22, kRowHeight);
        p.drawText(textRect, Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

} // namespace orvik
