#pragma once
// The destination suggestions under a destination field: five rows that
// follow the typed text, green for destinations the chosen express kind
// serves, taken with Ctrl+1..Ctrl+5 or Enter. The field keeps the focus.

#include <QWidget>

#include "server/BaseData.h"

class QLineEdit;

namespace orvik {

class CDestinationPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 5;

    // Attaches to `field`; the pop-up lives in the field's window, under it.
    CDestinationPopup(const CBaseData& baseData, QLineEdit* field);

    // The express kind that decides which rows are valid (none: all are).
    void SetKind(const ExpressKind* kind) { m_kind = kind; }
    // Suggests for a text (GBK comes from the field's text); an empty text hides.
    void SetText(const QString& text);
    const DestinationRecord* Row(int row) const;
    bool RowValid(int row) const { return m_valid[static_cast<std::size_t>(row)]; }
    // Puts row `row`'s Chinese name into the field and hides.
    bool Take(int row);

signals:
    // A destination was taken into the field.
    void Taken(const DestinationRecord* record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    const CBaseData& m_baseData;
    QLineEdit* m_field;
    const ExpressKind* m_kind = nullptr;
    CDestinationTable::Suggestions m_slots{};
    std::array<bool, kRows> m_valid{};
};

} // namespace orvik
