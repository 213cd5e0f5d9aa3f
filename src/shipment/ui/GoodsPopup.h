#pragma once
// Goods dictionary suggestions under a goods description field: four rows
// that follow the typed text, taken with Ctrl+1..Ctrl+4, or Enter for the
// first (Enter then goes on to the next control). The field keeps the focus.

#include <QWidget>

#include "shipment/GoodsDictionary.h"

class QLineEdit;

namespace orvik {

class CGoodsPopup : public QWidget {
    Q_OBJECT
public:
    // Taking a row fills `description` with the name, `alias` with the alias
    // and `codeA` with the code.
    CGoodsPopup(const CGoodsDictionary& dictionary, QLineEdit* description, QLineEdit* alias, QLineEdit* codeA);

    void SetText(const QString& text);
    const GoodsEntry* Row(int row) const;
    bool Take(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const CGoodsDictionary& m_dictionary;
    QLineEdit* m_description;
    QLineEdit* m_alias;
    QLineEdit* m_codeA;
    CGoodsDictionary::Suggestions m_slots{};
};

// GBK bytes to and from the windows' text.
QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);

} // namespace orvik
