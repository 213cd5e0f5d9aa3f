#pragma once
// Dialog 133, the shipment entry panel: the form at the left of the
// pre-entry list (local mode) and of the uploaded pre-entry page (server
// mode). The rules live in EntryForm; this widget moves texts between its
// controls and the form, runs the keys and the clickable labels, and tells
// its page about every save and deletion with a copy of the record.

#include <QWidget>

#include <array>
#include <functional>
#include <map>

#include "server/BaseData.h"
#include "server/Http.h"
#include "server/LoginState.h"
#include "shipment/EntryForm.h"
#include "shipment/GoodsDictionary.h"
#include "shipment/WaybillService.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace orvik {

struct FetchedShipment;
class CColourLabel;
class CDestinationPopup;
class CGoodsPopup;
class Clock;
class Prompt;

class CShipmentPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Local, Server };

    // What the panel works with; everything outlives the panel.
    struct Services {
        ShipmentStore store;
        const CBaseData& baseData;
        const CGoodsDictionary& dictionary;
        const LoginState& login;
        const ServerAddress& server;
        WaybillNumbering numbering;
        Prompt& prompt;
        const Clock& clock;
        // The default origin, department and sender of the program settings.
        std::function<EntryDefaults()> defaults;
        // The three dates "日期:" steps through.
        std::array<std::u16string, 3> businessDates;
        // Server mode: sends `envelope` off the window's thread and calls
        // `done` there with the result and the NUL-terminated reply (a buffer
        // of `replySize`). Unset: the exchange runs at once, on this thread.
        using Done = std::function<void(int result, char* reply)>;
        std::function<void(std::string envelope, int replySize, Done done)> serverPost = {};
    };

    CShipmentPanel(Mode mode, Services services, QWidget* parent = nullptr);
    ~CShipmentPanel() override;

    // Once, when the page is set up: first kind, both filters, goods section, a new shipment.
    void InitPanel();
    void NewShipment();
    // New base data: a new shipment without an express kind takes the first
    // kind, as a reset would have given it.
    void BaseDataChanged();
    // Server mode: the pre-entry is fetched; the panel is disabled (not
    // frozen) until the reply is read.
    void LoadShipment(int id);
    // True when the shipment was stored, or (server mode) sent: the server's
    // answer comes later, the panel disabled until then.
    bool SaveShipment();
    // An exchange with the server runs for the panel.
    bool Waiting() const { return m_waiting; }
    void DeleteShipment();
    void BackupFields();
    void RestoreFields();

    Mode PanelMode() const { return m_mode; }
    int CurrentId() const { return m_form.currentId; }
    // The form as the controls show it now.
    const EntryForm& Form();
    // The control of a text, and the labels and the other controls by number.
    QWidget* Editor(EntryText text) const;
    QWidget* Control(int number) const;
    QString StatusText() const;
    void ShowSection(int section);
    int Section() const { return m_section; }
    CDestinationPopup* DestinationPopup() const { return m_destinationPopup; }

signals:
    // A shipment was stored locally; the record is a copy.
    void ShipmentSaved(const ShipmentRecord& record);
    void ShipmentDeleted(int id);
    // "C": the page shows its list alone.
    void HideRequested();
    // Server mode: an uploaded pre-entry was modified (true) or deleted. A
    // modification carries a copy of the record the server took (the page
    // rewrites its row from it); a deletion an empty one.
    void UploadedChanged(int id, bool modified, const ShipmentRecord& record);
    // 0 unmarked only, 1 marked only, 2 all.
    void FilterChanged(int code);
    // "★": the selected rows of the page get this express kind.
    void BatchKindChosen(const QString& kindName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After a save or deletion: a new shipment, the form at its top, the focus in its first field.
    void StartNextShipment();
    QLineEdit* AddLine(EntryText text, QWidget* parent);
    QPlainTextEdit* AddMultiLine(EntryText text, QWidget* parent);
    CColourLabel* AddLabel(int number, const QString& text, QWidget* parent, bool clickable);
    CColourLabel* AddLock(EntryLock lock, int number, QWidget* parent);
    QWidget* BuildGoodsSection();
    QWidget* BuildExtensionSection();
    QWidget* BuildSpareSection();
    void WireLabels();

    void ReadForm();
    void ShowForm();
    // Runs a server-mode exchange through the services, the panel disabled meanwhile.
    void PostToServer(std::string envelope, int replySize, Services::Done done);
    void ShowFetched(int id, FetchedShipment fetched);
    QString TextOf(EntryText text) const;
    void SetTextOf(EntryText text, const QString& value);
    void ShowLocks();
    void RefreshStatus();
    void RefreshIndicator();
    void MoveOn(bool forward = true);

    void TakeDestination(const DestinationRecord* record);
    void ChooseKind();
    void ChooseBatchKind();
    void EditGoodsLines();
    void EditPieceLines();
    void EditCollectAmounts();
    void AssignNumber();
    void StepDate();
    void CopySms(EntryText phone, EntryText sms);
    void Summarize();
    void AskFee();
    void ToggleLock(EntryLock lock);
    void EmitFilter();
    std::u16string Today() const;

    Mode m_mode;
    Services m_services;
    EntryForm m_form;
    EntryForm m_backup;
    bool m_hasBackup = false;
    bool m_loading = false;
    bool m_initialised = false;
    int m_section = 1;

    std::array<QWidget*, kEntryTextCount> m_editors{};
    std::map<int, QWidget*> m_controls;
    std::array<CColourLabel*, kEntryLockCount> m_lockLabels{};
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QCheckBox* m_mark = nullptr;
    CColourLabel* m_status = nullptr;
    QComboBox* m_itemType = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_payway = nullptr;
    CColourLabel* m_indicator = nullptr;
    QStackedWidget* m_sections = nullptr;
    std::array<CColourLabel*, 3> m_sectionTabs{};
    QCheckBox* m_keepGoods = nullptr;
    QCheckBox* m_unmarked = nullptr;
    QCheckBox* m_marked = nullptr;
    QPushButton* m_exportHeader = nullptr;
    CDestinationPopup* m_destinationPopup = nullptr;
    CGoodsPopup* m_goodsPopup = nullptr;
    bool m_waiting = false;
};

} // namespace orvik
