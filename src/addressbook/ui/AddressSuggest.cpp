/*
 * Runs an address search for a text set beforehand and paints the hits as a small pop-up. SetText
 * stores the search text, and the suggest message then runs the search under the store lock,
 * copies the hits into the rows and shows or hides the widget. Painting and GetSuggestion read
 * those copies, so neither needs the lock. A text set without the message leaves the old rows in
 * place.
 */
#include "addressbook/ui/AddressSuggest.h"

#include <QPainter>

#include "platform/CodePage.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

constexpr int kRowHeight = 15;
constexpr int kTop = 2;
constexpr int kCodeLeft = 3;
constexpr int kTextLeft = 80;
constexpr int kTextRight = 300;
// Counted in GBK bytes, not characters. If byte 62 is the first half of a two-byte character, the
// cut falls at 61.
constexpr std::size_t kMaxText = 62;
const QColor kBackground(255, 232, 232);
const QColor kRowText(0, 128, 0);

QString FromGbk(std::string_view gbk) {
    std::u16string wide = CodePage::GbkToUtf16(gbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

} // namespace

CAddressSuggest::CAddressSuggest(AddressStore store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QString::number(kDialog));
    // The size follows from the layout: 300 + 4 wide and 2 + 5 * 15 + 4 = 81 high.
    setFixedSize(kTextRight + 4, kTop + kRows * kRowHeight + 4);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
}

void CAddressSuggest::SetText(std::string gbk) {
    if (gbk.size() > kMaxText)
        gbk.resize(CodePage::CutAtCharBoundary(gbk, kMaxText));
    m_text = std::move(gbk);
}

void CAddressSuggest::HandleMessage(int message, qintptr, qintptr lParam) {
    if (message != kSuggestMessage)
        return;
    // The slots point at records in the address file, so they must not be used once the lock is
    // released.
    CAddressFile::Slots found{};
    m_rows.fill(std::nullopt);
    {
        std::lock_guard lock(m_store.lock);
        if (lParam == 1)
            m_store.file.SuggestByPhone(found, m_text.c_str());
        else
            m_store.file.Suggest(found, m_text.c_str());
        // An empty slot leaves its row empty and later rows do not move up, so a row's index is
        // the same here, in GetSuggestion and on screen.
        for (int i = 0; i < kRows; ++i)
            if (found[static_cast<std::size_t>(i)] != nullptr)
                m_rows[static_cast<std::size_t>(i)] = *found[static_cast<std::size_t>(i)];
    }
    if (FilledRows() > 0) {
        raise();
        show();
    } else {
        hide();
    }
    update();
}

// The pointer leads into m_rows and holds until the next suggest message refills them.
const AddressRecord* CAddressSuggest::GetSuggestion(int index) const {
    if (index < 0 || index >= kRows || !m_rows[static_cast<std::size_t>(index)])
        return nullptr;
    return &*m_rows[static_cast<std::size_t>(index)];
}

int CAddressSuggest::FilledRows() const {
    int n = 0;
    for (const auto& row : m_rows)
        n += row.has_value();
    return n;
}

void CAddressSuggest::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(QColor(160, 160, 160));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is shrunk
    // by one to stay visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(kRowText);
    for (int i = 0; i < kRows; ++i) {
        const auto& row = m_rows[static_cast<std::size_t>(i)];
        int y = kTop + i * kRowHeight;
        p.fillRect(QRect(kCodeLeft, y, kTextRight - kCodeLeft, kRowHeight), kBackground);
        if (!row)
            continue;
        p.drawText(QRect(kCodeLeft, y, kTextLeft - kCodeLeft, kRowHeight), Qt::AlignVCenter,
                   FromGbk(FieldText(row->code)));
        QString text = FromGbk(FieldText(row->name)) + QLatin1Char('[') + FromGbk(FieldText(row->phone)) +
                       QLatin1Char(']');
        QRect cell(kTextLeft, y, kTextRight - kTextLeft, kRowHeight);
        p.drawText(cell, Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
    }
}

} // namespace orvik
