#pragma once
// Dialog 148, the address suggestions of the shipment entry: five rows under
// a name or phone field, each the entry's code and "name[phone]" in green.
// The owner sets the text and sends message 1135 (lParam 0: by code or name,
// 1: by phone); the pop-up shows itself only when a row is filled and never
// takes the focus from the field being typed in.
//
// The rows are copies of the records, taken under the store lock: a save or
// an import may re-map the address file while the pop-up is shown.

#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "addressbook/AddressBook.h"

namespace orvik {

class CAddressSuggest : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 5;
    static constexpr int kDialog = 148;
    static constexpr int kSuggestMessage = 1135; // WM_USER + 111

    CAddressSuggest(AddressStore store, QWidget* parent);

    // The text to search (GBK), up to 62 bytes (cut on a character boundary).
    void SetText(std::string gbk);
    const std::string& Text() const { return m_text; }
    // Message 1135: fills the rows, shows or hides, repaints.
    void HandleMessage(int message, qintptr wParam, qintptr lParam);
    // The record of a row (a copy held by the pop-up), or null.
    const AddressRecord* GetSuggestion(int index) const;
    int FilledRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AddressStore m_store;
    std::string m_text;
    std::array<std::optional<AddressRecord>, kRows> m_rows;
};

} // namespace orvik
