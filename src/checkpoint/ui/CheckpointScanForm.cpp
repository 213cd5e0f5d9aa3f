/*
 * Enters and edits one checkpoint scan. The constructor builds the controls, names them by number
 * and puts the form into its starting state; ReadForm gathers them into a CheckpointForm, from
 * which SaveScan has a record built and stored, and LoadScan goes the opposite way. m_id decides
 * what a save does: 0 adds a scan, a number above 0 replaces that one. The chosen kind decides
 * which fields are open, and the event filter turns keys pressed in the controls into saving or
 * moving on.
 */
#include "checkpoint/ui/CheckpointScanForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "checkpoint/CheckpointStore.h"
#include "common/ui/ColourLabel.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/HtmlText.h"
#include "server/LoginState.h"

namespace orvik {

namespace {

constexpr std::u16string_view kLoginFirstText = u"请先登入服务器。";
const QColor kGreen(0, 140, 0);
const QColor kRed(220, 0, 0);
const QColor kBlue(0, 0, 160);

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
std::u16string U(const QString& text) { return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())}; }
// Two ways for the login's GBK texts: the stations are converted as they stand, the default places
// and information go through DecodeHtmlText.
QString FromGbk(const std::string& gbk) { return Q(CodePage::GbkToUtf16(gbk)); }
QString Decoded(const std::string& gbk) { return Q(DecodeHtmlText(gbk)); }

constexpr int kLeft = 8;
constexpr int kLabelWidth = 62;
// 8 + 62 = 70; with kEditWidth the long fields end at 332, inside the 350 the page gives the form.
constexpr int kEditLeft = kLeft + kLabelWidth;
constexpr int kEditWidth = 262;
constexpr int kRow = 26;

} // namespace

CCheckpointScanForm::CCheckpointScanForm(CheckpointStore& store, const LoginState& login, Prompt& prompt,
                                         const Clock& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_login(login), m_prompt(prompt), m_clock(clock) {
    setObjectName(QString::number(scanctl::Dialog));
    int y = 6;
    m_title = new QLabel(this);
    m_title->setObjectName(QString::number(scanctl::Title));
    m_title->setGeometry(kLeft, y, 300, 22);
    QFont big = m_title->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    m_title->setFont(big);
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QString::number(scanctl::Close));
    close->setGeometry(320, y, 24, 22);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &CCheckpointScanForm::HideRequested);
    y += 30;

    auto caption = [this](const QString& text, int top) {
        auto* label = new QLabel(text, this);
        label->setGeometry(kLeft, top, kLabelWidth, 22);
        return label;
    };
    // Places the buttons 54 apart, so the five kinds start at 70, 124, 178, 232 and 286, and gives
    // each its control number as group id. ReadForm and ChooseKind calculate with these ids.
    auto radios = [this](QButtonGroup* group, std::initializer_list<std::pair<int, const char16_t*>> items, int top) {
        int x = kEditLeft;
        for (auto [number, text] : items) {
            auto* radio = new QRadioButton(Q(text), this);
            radio->setObjectName(QString::number(number));
            radio->setGeometry(x, top, 56, 22);
            group->addButton(radio, number);
            x += 54;
        }
    };
    caption(QStringLiteral("版本:"), y);
    m_languages = new QButtonGroup(this);
    radios(m_languages, {{scanctl::Chinese, u"中文"}, {scanctl::English, u"英文"}, {scanctl::Bilingual, u"双语"}}, y);
    m_languages->button(scanctl::Chinese)->setChecked(true);
    y += kRow;
    caption(QStringLiteral("类别:"), y);
    m_kinds = new QButtonGroup(this);
    radios(m_kinds,
           {{scanctl::Arrival, u"到站"}, {scanctl::Departure, u"出站"}, {scanctl::Delivery, u"派送"},
            {scanctl::Signing, u"签收"}, {scanctl::Exception, u"异常"}},
           y);
    // The difference is the kind only while the scanctl numbers run without a gap in the order of
    // kArrival to kException. idClicked comes from the user's clicks and not from setChecked, so
    // ChooseKind can check a button without being called again.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { ChooseKind(id - scanctl::Arrival); });
    y += kRow + 4;

    LabelButton(scanctl::NextLabel, QStringLiteral("下一站:"))->move(kLeft, y);
    m_next = Edit(scanctl::Next, 15);
    m_next->setGeometry(kEditLeft, y, 110, 22);
    m_flightLabel = LabelButton(scanctl::Flight, QString());
    m_flightLabel->setGeometry(kEditLeft + 118, y, 140, 22);
    m_exception = new QComboBox(this);
    m_exception->setObjectName(QString::number(scanctl::ExceptionState));
    for (std::u16string_view name : kExceptionStateNames)
        m_exception->addItem(Q(name));
    // The same place as the flight label: ChooseKind shows one of the two or neither.
    m_exception->setGeometry(kEditLeft + 118, y, 140, 22);
    y += kRow;

    m_signerLabel = LabelButton(scanctl::SignerLabel, QStringLiteral("签收人:"));
    m_signerLabel->move(kLeft, y);
    m_signer = Edit(scanctl::Signer, 30);
    m_signer->setGeometry(kEditLeft, y, 110, 22);
    m_lock = LabelButton(scanctl::Lock, QStringLiteral("◆"));
    m_lock->setGeometry(kEditLeft + 114, y, 20, 22);
    auto* defaults = new QPushButton(QStringLiteral("[默认运转信息]"), this);
    defaults->setObjectName(QString::number(scanctl::Defaults));
    defaults->setGeometry(kEditLeft + 140, y, 122, 22);
    defaults->setFocusPolicy(Qt::NoFocus);
    connect(defaults, &QPushButton::clicked, this, &CCheckpointScanForm::FillDefaults);
    y += kRow;

    LabelButton(scanctl::TimeLabel, QStringLiteral("时间:"))->move(kLeft, y);
    m_time = Edit(scanctl::Time, 30);
    m_time->setGeometry(kEditLeft, y, kEditWidth, 22);
    y += kRow + 4;

    LabelButton(scanctl::PlaceLabel, QStringLiteral("地点:"))->move(kLeft, y);
    m_place = Edit(scanctl::Place, 126);
    m_place->setGeometry(kEditLeft, y, kEditWidth, 22);
    y += kRow;
    LabelButton(scanctl::PlaceEnLabel, QStringLiteral("E:"))->move(kLeft + 30, y);
    m_placeEn = Edit(scanctl::PlaceEn, 126);
    m_placeEn->setGeometry(kEditLeft, y, kEditWidth, 22);
    y += kRow;
    LabelButton(scanctl::InfoLabel, QStringLiteral("信息:"))->move(kLeft, y);
    m_info = Edit(scanctl::Info, 254);
    m_info->setGeometry(kEditLeft, y, kEditWidth, 22);
    y += kRow;
    LabelButton(scanctl::InfoEnLabel, QStringLiteral("E:"))->move(kLeft + 30, y);
    m_infoEn = Edit(scanctl::InfoEn, 254);
    m_infoEn->setGeometry(kEditLeft, y, kEditWidth, 22);
    y += kRow + 8;

    m_mode = LabelButton(scanctl::Mode, QStringLiteral("▼离线模式"));
    m_mode->setGeometry(kLeft, y, 120, 22);
    y += kRow + 4;
    auto* number = new QLabel(QStringLiteral("运单号:"), this);
    number->setGeometry(kLeft, y + 6, kLabelWidth, 24);
    m_waybill = Edit(scanctl::Waybill, 30);
    m_waybill->setGeometry(kEditLeft, y, kEditWidth, 34);
    QFont numberFont = m_waybill->font();
    numberFont.setPointSize(numberFont.pointSize() + 6);
    numberFont.setBold(true);
    m_waybill->setFont(numberFont);

    // The label buttons that fill or toggle. The prompt-phrase labels (signer,
    // places, information) have no phrase list to open yet.
    connect(static_cast<CColourLabel*>(Control(scanctl::NextLabel)), &CColourLabel::clicked, this, [this] {
        // Arrival, delivery and signing fix the station and disable the field; a click on the
        // label must not override that.
        if (m_next->isEnabled())
            m_next->setText(FromGbk(m_login.defaultNextStation));
    });
    connect(static_cast<CColourLabel*>(Control(scanctl::TimeLabel)), &CColourLabel::clicked, this,
            [this] { m_time->setText(Q(CheckpointTimeText(ToLocal(m_clock.Now())))); });
    connect(m_flightLabel, &CColourLabel::clicked, this,
            [this] { SetFlight(m_flight == kBeforeFlight ? kAfterFlight : kBeforeFlight); });
    connect(m_lock, &CColourLabel::clicked, this, [this] {
        if (m_kind == kDelivery || m_kind == kSigning)
            SetSignerLock(!m_signerLocked);
    });
    connect(m_mode, &CColourLabel::clicked, this, &CCheckpointScanForm::ToggleMode);

    // Has to follow the last control made: one added below would miss the save and move keys.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    SetFlight(kBeforeFlight);
    m_kinds->button(scanctl::Arrival)->setChecked(true);
    // ChooseKind touches many of the controls, so it waits until they exist; NewScan then relies
    // on the kind set here.
    ChooseKind(kArrival);
    NewScan();
}

QLineEdit* CCheckpointScanForm::Edit(int number, int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(number));
    edit->setMaxLength(maxLength);
    return edit;
}

CColourLabel* CCheckpointScanForm::LabelButton(int number, const QString& text) {
    auto* label = new CColourLabel(this);
    label->setObjectName(QString::number(number));
    label->setText(text);
    label->SetTextColour(kBlue);
    label->SetCursor(Qt::PointingHandCursor);
    label->resize(kLabelWidth, 22);
    return label;
}

QWidget* CCheckpointScanForm::Control(int number) const {
    return findChild<QWidget*>(QString::number(number));
}

void CCheckpointScanForm::SetTitle() {
    if (m_id > 0) {
        m_title->setText(QStringLiteral("修改检查点信息:%1").arg(m_id));
        m_title->setStyleSheet(QStringLiteral("color: rgb(220, 0, 0);"));
    } else {
        m_title->setText(QStringLiteral("检查点信息扫描"));
        m_title->setStyleSheet(QStringLiteral("color: rgb(0, 140, 0);"));
    }
}

void CCheckpointScanForm::SetFlight(int position) {
    m_flight = position;
    m_flightLabel->setText(position == kAfterFlight ? QStringLiteral("●位置在航班后") : QStringLiteral("〇位置在航班前"));
    m_flightLabel->SetTextColour(position == kAfterFlight ? kRed : kGreen);
}

void CCheckpointScanForm::SetSignerLock(bool locked) {
    m_signerLocked = locked;
    m_lock->setText(locked ? QStringLiteral("◆") : QStringLiteral("◇"));
    m_signer->setEnabled(!locked);
}

// Sets the form up for a kind; a value outside kArrival to kException changes nothing. Arrival,
// delivery and signing take the login's checkpoint station and close that field, departure and
// exception open it and keep its text. Signing, for example, gives a closed station, an open and
// focused signer, and neither flight label nor exception list. The signer is emptied each time, so
// loaded texts must be set after this call.
void CCheckpointScanForm::ChooseKind(int kind) {
    if (kind < kArrival || kind > kException)
        return;
    m_kind = kind;
    if (QAbstractButton* button = m_kinds->button(scanctl::Arrival + kind); button && !button->isChecked())
        button->setChecked(true);
    m_signer->clear();
    const bool atStation = kind == kArrival || kind == kDelivery || kind == kSigning;
    if (atStation)
        m_next->setText(FromGbk(m_login.checkpointStation));
    m_next->setEnabled(!atStation);
    const bool bySigner = kind == kDelivery || kind == kSigning;
    // Before setFocus below, as Qt gives no focus to a disabled field.
    SetSignerLock(!bySigner);
    m_flightLabel->setVisible(kind == kArrival || kind == kDeparture);
    m_exception->setVisible(kind == kException);
    if (bySigner) {
        m_signerLabel->setText(kind == kDelivery ? QStringLiteral("派件人:") : QStringLiteral("签收人:"));
        m_signer->setFocus();
    } else {
        m_waybill->setFocus();
    }
}

// Leaves the scan being edited and starts a new one with the current time. Version, flight
// position and exception state stay as chosen, and so does the kind.
void CCheckpointScanForm::NewScan() {
    m_id = 0;
    m_time->setText(Q(CheckpointTimeText(ToLocal(m_clock.Now()))));
    for (QLineEdit* edit : {m_place, m_placeEn, m_info, m_infoEn, m_signer, m_waybill})
        edit->clear();
    // For an arrival this reads the station from the login again and puts the focus on the waybill
    // number; the other kinds keep station and focus as they are.
    if (m_kind == kArrival)
        ChooseKind(kArrival);
    SetTitle();
}

CheckpointForm CCheckpointScanForm::ReadForm() const {
    CheckpointForm form;
    form.id = m_id;
    // Gives 0 for Chinese, 1 for English, 2 for bilingual, provided the three control numbers are
    // consecutive.
    form.language = m_languages->checkedId() - scanctl::Chinese;
    form.kind = m_kind;
    form.flightPosition = m_flight;
    form.exceptionIndex = m_exception->currentIndex();
    form.waybill = U(m_waybill->text());
    form.nextStation = U(m_next->text());
    form.signer = U(m_signer->text());
    form.time = U(m_time->text());
    form.placeCn = U(m_place->text());
    form.infoCn = U(m_info->text());
    form.placeEn = U(m_placeEn->text());
    form.infoEn = U(m_infoEn->text());
    return form;
}

void CCheckpointScanForm::ShowTexts(const CheckpointForm& form) {
    m_waybill->setText(Q(form.waybill));
    m_next->setText(Q(form.nextStation));
    m_signer->setText(Q(form.signer));
    m_time->setText(Q(form.time));
    m_place->setText(Q(form.placeCn));
    m_info->setText(Q(form.infoCn));
    m_placeEn->setText(Q(form.placeEn));
    m_infoEn->setText(Q(form.infoEn));
}

// Enter in the waybill field, Ctrl+S and the page's Save all end here. On a false return the
// fields stay as typed and can be corrected.
bool CCheckpointScanForm::SaveScan() {
    CheckpointForm form = ReadForm();
    std::optional<CheckpointRecord> record = BuildCheckpointRecord(form, m_prompt);
    if (!record)
        return false;
    CheckpointStore::Outcome outcome = m_store.Save(*record, m_prompt);
    if (outcome != CheckpointStore::Outcome::Appended && outcome != CheckpointStore::Outcome::Replaced)
        return false;
    // Only after the store's Save, because a new scan gets its id there and the page finds the row
    // by that id.
    emit Saved(*record);
    // An edit is over once stored: with m_id still at 12, say, the next waybill number would
    // overwrite scan 12. After an appended scan the time, places and information stay for the next
    // number, and only the waybill field is emptied.
    if (outcome == CheckpointStore::Outcome::Replaced)
        NewScan();
    m_waybill->clear();
    m_waybill->setFocus();
    return true;
}

// The order matters: ChooseKind empties the signer and may set the station, so it runs before
// ShowTexts. Setting m_id turns the next save into a replacement of this scan.
void CCheckpointScanForm::LoadScan(const CheckpointRecord& record) {
    CheckpointForm form = LoadCheckpointForm(record);
    ChooseKind(form.kind);
    if (form.kind == kException)
        m_exception->setCurrentIndex(form.exceptionIndex);
    if (form.kind == kArrival || form.kind == kDeparture)
        SetFlight(form.flightPosition);
    // The reverse of ReadForm's subtraction; `language` has to be 0, 1 or 2 for a button to exist.
    m_languages->button(scanctl::Chinese + form.language)->setChecked(true);
    // The arrival, delivery and signing scans keep the checkpoint station the kind put there.
    if (form.nextStation.empty())
        form.nextStation = U(m_next->text());
    ShowTexts(form);
    m_id = form.id;
    SetTitle();
    m_waybill->setFocus();
}

// Overwrites whatever the four fields hold, with an empty default as well.
void CCheckpointScanForm::FillDefaults() {
    if (!m_login.IsLoggedIn()) {
        m_prompt.Message(kLoginFirstText);
        return;
    }
    m_place->setText(Decoded(m_login.defaultLocation));
    m_info->setText(Decoded(m_login.defaultInformation));
    m_placeEn->setText(Decoded(m_login.defaultLocationEn));
    m_infoEn->setText(Decoded(m_login.defaultInformationEn));
}

// Both directions need a login, the way back to offline too.
void CCheckpointScanForm::ToggleMode() {
    if (!m_login.IsLoggedIn()) {
        m_prompt.Message(kLoginFirstText);
        return;
    }
    m_online = !m_online;
    m_mode->setText(m_online ? QStringLiteral("▼在线模式") : QStringLiteral("▼离线模式"));
    m_mode->SetTextColour(m_online ? kGreen : kBlue);
}

// Follows Qt's focus chain, by default the order in which the controls were made; disabled and
// hidden fields and those with NoFocus are passed over.
void CCheckpointScanForm::MoveOn(bool forward) { focusNextPrevChild(forward); }

// Returning true keeps the key from the control. The order of the tests counts: Enter in the
// waybill field must be seen as a save before the general Enter moves on. Ctrl with Up or Down
// falls through to the control.
bool CCheckpointScanForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() & Qt::ControlModifier;
    if (control && key->key() == Qt::Key_S) {
        SaveScan();
        return true;
    }
    // Swallowed, so that Escape reaches neither the control nor a window around the form.
    if (key->key() == Qt::Key_Escape)
        return true;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && watched == m_waybill) {
        SaveScan();
        return true;
    }
    // This holds for the radio buttons and the exception list too: plain Up and Down change the
    // field, not the choice.
    if (enter || (key->key() == Qt::Key_Down && !control)) {
        MoveOn(true);
        return true;
    }
    if (key->key() == Qt::Key_Up && !control) {
        MoveOn(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvik
