#pragma once
// Dialog 130, the address book's entry form at the left of its page: the
// twelve texts of one entry, the status line, "C" (the page shows its list
// alone) and "导出Excel表头". The rules live in AddressBook; this widget moves
// texts between its controls and an AddressForm, runs the keys (Enter on the
// name and the phone looks the entry up), and tells its page about every save
// and deletion with a copy of the record.

#include <QWidget>

#include <array>

#include "addressbook/AddressBook.h"

class QPushButton;

namespace orvik {

class CColourLabel;
class Prompt;

namespace addressctl {
inline constexpr int Dialog = 130;
inline constexpr int Status = 1018;
inline constexpr int ExportHeader = 1143;
} // namespace addressctl

class CAddressForm : public QWidget {
    Q_OBJECT
public:
    CAddressForm(AddressStore store, Prompt& prompt, QWidget* parent = nullptr);

    // New entry: every text empty, the status line green, the focus on the code.
    void NewEntry();
    // Loads an entry; false (nothing changes) when there is none with that id.
    bool LoadEntry(int id);
    bool SaveEntry();
    // Asks, then removes the entry shown; nothing for a new entry.
    void DeleteEntry();
    void CopyTexts();
    void PasteTexts();
    bool HasCopy() const { return m_hasCopy; }
    int CurrentId() const { return m_form.currentId; }
    // While an import writes the file, saves and deletions wait for its end.
    void SetImportRunning(bool running) { m_importRunning = running; }

    QWidget* Editor(AddressText text) const { return m_editors[static_cast<std::size_t>(text)]; }
    QString TextOf(AddressText text) const;
    void SetTextOf(AddressText text, const QString& value);
    CColourLabel* Status() const { return m_status; }
    const AddressForm& Form();

signals:
    void Saved(const AddressRecord& record);
    void Deleted(int id);
    void HideRequested();
    void ExportHeaderRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadForm();
    void ShowForm();
    void Show(const AddressRecord& record);
    void MoveOn(bool forward);
    bool RefuseWhileImporting();

    AddressStore m_store;
    Prompt& m_prompt;
    AddressForm m_form;
    AddressCopy m_copy;
    bool m_hasCopy = false;
    bool m_importRunning = false;
    std::array<QWidget*, kAddressTextCount> m_editors{};
    std::vector<QWidget*> m_order; // the fields in the order Enter and the arrows walk
    CColourLabel* m_status = nullptr;
};

// Shown when a save, deletion or import is asked for while an import runs.
inline constexpr std::u16string_view kImportRunningText = u"正在导入名录，请等导入结束后再操作。";

} // namespace orvik
