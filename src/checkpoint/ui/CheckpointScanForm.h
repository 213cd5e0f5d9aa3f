#pragma once
// The scan form (resource 144) at the left of the checkpoint page: the kind
// and version buttons, the label buttons that fill or toggle, the texts of a
// scan and its waybill number. Enter in the number saves, so that a barcode
// scanner (which types the number and Enter) stores one scan per label.
// The form holds one working scan: new (id 0) or being edited (id above 0).

#include <QWidget>

#include "checkpoint/CheckpointScan.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvik {

class CColourLabel;
class CheckpointStore;
class Clock;
class Prompt;
struct LoginState;

namespace scanctl {
inline constexpr int Dialog = 144;
inline constexpr int Title = 1018;
inline constexpr int Chinese = 1103, English = 1104, Bilingual = 1105;
inline constexpr int Arrival = 1106, Departure = 1107, Delivery = 1108, Signing = 1109, Exception = 1110;
inline constexpr int NextLabel = 1117, Next = 1112;
inline constexpr int Flight = 1114;
inline constexpr int ExceptionState = 1070;
inline constexpr int SignerLabel = 1115, Signer = 1002;
inline constexpr int Lock = 1118;
inline constexpr int Defaults = 1129;
inline constexpr int TimeLabel = 1061, Time = 1003;
inline constexpr int PlaceLabel = 1125, Place = 1120, PlaceEnLabel = 1126, PlaceEn = 1122;
inline constexpr int InfoLabel = 1127, Info = 1121, InfoEnLabel = 1128, InfoEn = 1123;
inline constexpr int Mode = 1130;
inline constexpr int Waybill = 1024;
inline constexpr int Close = 1015;
} // namespace scanctl

class CCheckpointScanForm : public QWidget {
    Q_OBJECT
public:
    CCheckpointScanForm(CheckpointStore& store, const LoginState& login, Prompt& prompt, const Clock& clock,
                        QWidget* parent = nullptr);

    // A control by its number, for the page and the tests.
    QWidget* Control(int number) const;
    int CurrentId() const { return m_id; }
    int Kind() const { return m_kind; }
    bool SignerLocked() const { return m_signerLocked; }

    // Back to a new scan (time now, texts emptied, arrival settings again).
    void NewScan();
    // Builds and stores the scan; false when refused (the message was shown,
    // the texts stay).
    bool SaveScan();
    // Loads a stored scan for editing.
    void LoadScan(const CheckpointRecord& record);
    // The kind buttons' settings, as a click gives them.
    void ChooseKind(int kind);

signals:
    void Saved(const orvik::CheckpointRecord& record);
    void HideRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* Edit(int number, int maxLength);
    CColourLabel* LabelButton(int number, const QString& text);
    void SetTitle();
    void SetFlight(int position);
    void SetSignerLock(bool locked);
    CheckpointForm ReadForm() const;
    void ShowTexts(const CheckpointForm& form);
    void FillDefaults();
    void ToggleMode();
    void MoveOn(bool forward);

    CheckpointStore& m_store;
    const LoginState& m_login;
    Prompt& m_prompt;
    const Clock& m_clock;
    int m_id = 0;
    int m_kind = kArrival;
    int m_flight = kBeforeFlight;
    bool m_signerLocked = true;
    bool m_online = false;

    QLabel* m_title;
    QButtonGroup* m_languages;
    QButtonGroup* m_kinds;
    QLineEdit* m_next;
    CColourLabel* m_flightLabel;
    QComboBox* m_exception;
    CColourLabel* m_signerLabel;
    QLineEdit* m_signer;
    CColourLabel* m_lock;
    QLineEdit* m_time;
    QLineEdit* m_place;
    QLineEdit* m_placeEn;
    QLineEdit* m_info;
    QLineEdit* m_infoEn;
    CColourLabel* m_mode;
    QLineEdit* m_waybill;
};

} // namespace orvik
