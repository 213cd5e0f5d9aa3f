/*
 * Builds the entry panel for one shipment and runs its operations: new, load, save, delete,
 * backup, restore and key handling. The state lives twice, in m_form and in the widgets; ReadForm
 * copies the widgets into the form, ShowForm writes the form back, and an operation that changes
 * the form normally sits between the two. In local mode shipments are read from and written to the
 * shared store, with loading done under its lock; in server mode loading and saving go through
 * PostToServer, whose answer may arrive after the call has returned. A currentId below zero means
 * that no stored shipment is open. Changes are announced by signals, so the owner of the panel
 * updates its own list.
 */
#include "shipment/ui/ShipmentPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "common/FieldToText.h"
#include "common/ui/ColourLabel.h"
#include "common/ui/ListPickDlg.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/Envelope.h"
#include "server/Http.h"
#include "server/ui/DestinationPopup.h"
#include "shipment/Upload.h"
#include "shipment/ui/CollectDlg.h"
#include "shipment/ui/GoodsDlg.h"
#include "shipment/ui/GoodsPopup.h"
#include "shipment/ui/PiecesDlg.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

// The length is passed explicitly, so the view need not end in a null character. U is the way
// back, and the pair carries texts between the Qt controls and the form, which holds UTF-16
// strings.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// Marks labels that react to a click. ShowSection also gives this colour to the section tabs that
// are not chosen.
const QColor kClickColour(0, 0, 160);
const QColor kLockColour(128, 0, 128);


} // namespace

// The order of construction matters. The rows and sections fill m_editors and m_controls, then the
// popups and WireLabels look widgets up in them, and the event filter goes on last, over whatever
// the content widget holds by then. A control created after that would not get the panel's keys.
CShipmentPanel::CShipmentPanel(Mode mode, Services services, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_services(std::move(services)), m_form(InitialEntryForm()) {
    setObjectName(QStringLiteral("133"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    QWidget* c = m_content;
    auto* root = new QVBoxLayout(c);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    // Mark, state, drop lists, "C" and "★".
    auto* top = new QHBoxLayout;
    m_mark = new QCheckBox(QStringLiteral("标记"), c);
    m_mark->setObjectName(QStringLiteral("1167"));
    m_controls[1167] = m_mark;
    top->addWidget(m_mark);
    m_status = AddLabel(1018, QString(), c, true);
    m_status->SetTextColour(QColor(0, 128, 128));
    top->addWidget(m_status, 1);
    root->addLayout(top);

    auto* kinds = new QHBoxLayout;
    m_itemType = new QComboBox(c);
    m_itemType->setObjectName(QStringLiteral("1019"));
    // The position in this list is the number ReadForm stores as itemType, and ShowForm selects by
    // the same number. Reordering the names would therefore change what the numbers already stored
    // mean; the same holds for the language and payway lists.
    for (auto name : kItemTypeNames)
        m_itemType->addItem(Q(name));
    m_controls[1019] = m_itemType;
    m_language = new QComboBox(c);
    m_language->setObjectName(QStringLiteral("1026"));
    for (auto name : kLanguageNames)
        m_language->addItem(Q(name));
    m_controls[1026] = m_language;
    auto* hide = new QPushButton(QStringLiteral("C"), c);
    hide->setObjectName(QStringLiteral("1015"));
    // Without focus the button stays out of the Tab order, and a click on it does not take the
    // cursor out of the field being typed in.
    hide->setFocusPolicy(Qt::NoFocus);
    hide->setFixedWidth(28);
    m_controls[1015] = hide;
    kinds->addWidget(m_itemType, 1);
    kinds->addWidget(m_language, 1);
    kinds->addWidget(hide);
    kinds->addWidget(AddLabel(1225, QStringLiteral("★"), c, true));
    root->addLayout(kinds);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    int row = 0;
    grid->addWidget(AddLabel(1066, QStringLiteral("类别:"), c, true), row, 0);
    QLineEdit* kind = AddLine(EntryText::Kind, c);
    // The kind cannot be typed. It changes through ChooseKind or when a form is shown, so the text
    // is normally a name from the base data, which is what RefreshIndicator needs to find it
    // again.
    kind->setReadOnly(true);
    kind->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(kind, row, 1, 1, 2);
    grid->addWidget(AddLabel(0, QStringLiteral("件"), c, false), row, 3);
    grid->addWidget(AddLine(EntryText::Items, c), row, 4);
    ++row;
    grid->addWidget(AddLabel(1048, QStringLiteral("重量:"), c, true), row, 0);
    grid->addWidget(AddLine(EntryText::Weight, c), row, 1, 1, 2);
    grid->addWidget(AddLabel(1102, QStringLiteral("费用:"), c, true), row, 3);
    grid->addWidget(AddLine(EntryText::Amount, c), row, 4);
    ++row;
    grid->addWidget(AddLabel(1072, QStringLiteral("出发地:"), c, true), row, 0);
    grid->addWidget(AddLock(EntryLock::Origin, 1118, c), row, 1);
    grid->addWidget(AddLine(EntryText::Origin, c), row, 2, 1, 3);
    ++row;
    grid->addWidget(AddLabel(0, QStringLiteral("目的地:"), c, false), row, 0);
    grid->addWidget(AddLine(EntryText::Destination, c), row, 1, 1, 2);
    {
        auto* marks = new QHBoxLayout;
        m_indicator = AddLabel(1123, QStringLiteral("※"), c, false);
        marks->addWidget(m_indicator);
        marks->addWidget(AddLabel(1124, QStringLiteral(" $"), c, true));
        marks->addStretch();
        grid->addLayout(marks, row, 3);
    }
    ++row;
    grid->addWidget(AddLabel(1060, QStringLiteral("付款:"), c, true), row, 0);
    m_payway = new QComboBox(c);
    m_payway->setObjectName(QStringLiteral("1021"));
    for (auto name : kPaywayNames)
        m_payway->addItem(Q(name));
    m_controls[1021] = m_payway;
    grid->addWidget(m_payway, row, 1, 1, 2);
    ++row;
    grid->addWidget(AddLabel(1142, QStringLiteral("运单号:"), c, true), row, 0);
    grid->addWidget(AddLock(EntryLock::Number, 1122, c), row, 1);
    grid->addWidget(AddLine(EntryText::Number, c), row, 2, 1, 3);
    ++row;
    grid->addWidget(AddLabel(1061, QStringLiteral("日期:"), c, true), row, 0);
    grid->addWidget(AddLine(EntryText::Date, c), row, 1, 1, 4);
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(4, 2);
    root->addLayout(grid);

    // The recipient and the sender: the same ten fields, locks on name and postcode.
    auto party = [&](bool recipient) {
        auto* box = new QGroupBox(recipient ? QStringLiteral("收件人") : QStringLiteral("发件人"), c);
        auto* g = new QGridLayout(box);
        g->setContentsMargins(3, 3, 3, 3);
        g->setHorizontalSpacing(3);
        g->setVerticalSpacing(2);
        using T = EntryText;
        int r = 0;
        g->addWidget(AddLabel(0, QStringLiteral("姓名:"), box, false), r, 0);
        g->addWidget(AddLock(recipient ? EntryLock::RecipientName : EntryLock::SenderName,
                             recipient ? 1163 : 1120, box), r, 1);
        g->addWidget(AddLine(recipient ? T::RecipientName : T::SenderName, box), r, 2);
        ++r;
        g->addWidget(recipient ? AddLabel(1233, QStringLiteral("邮编:"), box, true)
                               : AddLabel(0, QStringLiteral("邮编:"), box, false), r, 0);
        g->addWidget(AddLock(recipient ? EntryLock::RecipientPostcode : EntryLock::SenderPostcode,
                             recipient ? 1119 : 1121, box), r, 1);
        g->addWidget(AddLine(recipient ? T::RecipientPostcode : T::SenderPostcode, box), r, 2);
        ++r;
        g->addWidget(AddLabel(0, QStringLiteral("电话:"), box, false), r, 0);
        // Rows without a lock let their editor span columns 1 and 2. Only the name and postcode
        // rows give column 1 to the lock sign, and the stretch on column 2 then leaves the spare
        // width to the editors.
        g->addWidget(AddLine(recipient ? T::RecipientPhone : T::SenderPhone, box), r, 1, 1, 2);
        ++r;
        g->addWidget(AddLabel(0, QStringLiteral("电邮:"), box, false), r, 0);
        g->addWidget(AddLine(recipient ? T::RecipientEmail : T::SenderEmail, box), r, 1, 1, 2);
        ++r;
        g->addWidget(AddLabel(recipient ? 1135 : 1136, QStringLiteral("短信:"), box, true), r, 0);
        g->addWidget(AddLine(recipient ? T::RecipientSms : T::SenderSms, box), r, 1, 1, 2);
        ++r;
        g->addWidget(AddLabel(0, QStringLiteral("单位:"), box, false), r, 0);
        g->addWidget(AddLine(recipient ? T::RecipientCompany : T::SenderCompany, box), r, 1, 1, 2);
        ++r;
        auto* addressLabels = new QVBoxLayout;
        addressLabels->addWidget(AddLabel(0, QStringLiteral("地址:"), box, false));
        if (recipient) {
            CColourLabel* japan = AddLabel(1176, QStringLiteral("[日本]"), box, true);
            japan->hide(); // shown once the Japanese address data is loaded
            addressLabels->addWidget(japan);
        }
        addressLabels->addStretch();
        g->addLayout(addressLabels, r, 0);
        QPlainTextEdit* address = AddMultiLine(recipient ? T::RecipientAddress : T::SenderAddress, box);
        g->addWidget(address, r, 1, 1, 2);
        ++r;
        g->addWidget(AddLabel(0, QStringLiteral("国家:"), box, false), r, 0);
        g->addWidget(AddLine(recipient ? T::RecipientCountry : T::SenderCountry, box), r, 1, 1, 2);
        ++r;
        g->addWidget(AddLabel(0, QStringLiteral("省州:"), box, false), r, 0);
        g->addWidget(AddLine(recipient ? T::RecipientProvince : T::SenderProvince, box), r, 1, 1, 2);
        ++r;
        g->addWidget(recipient ? AddLabel(1181, QStringLiteral("城市:"), box, true)
                               : AddLabel(0, QStringLiteral("城市:"), box, false), r, 0);
        g->addWidget(AddLine(recipient ? T::RecipientCity : T::SenderCity, box), r, 1, 1, 2);
        g->setColumnStretch(2, 1);
        return box;
    };
    root->addWidget(party(true));
    root->addWidget(party(false));

    auto* tail = new QGridLayout;
    tail->setHorizontalSpacing(3);
    tail->setVerticalSpacing(2);
    tail->addWidget(AddLabel(1073, QStringLiteral("标签:"), c, true), 0, 0);
    tail->addWidget(AddLine(EntryText::Tag, c), 0, 1);
    tail->addWidget(AddLabel(0, QStringLiteral("结算:"), c, false), 0, 2);
    {
        auto* payDir = new QComboBox(c);
        payDir->setObjectName(QStringLiteral("1069"));
        for (auto name : kPayDirNames)
            payDir->addItem(Q(name));
        // This drop list is entered by hand in the place AddLine would fill. ReadForm and ShowForm
        // then handle it as a text like the others: its current entry is the value, not its index.
        m_editors[static_cast<std::size_t>(EntryText::PayDir)] = payDir;
        m_controls[1069] = payDir;
        tail->addWidget(payDir, 0, 3);
    }
    tail->addWidget(AddLabel(0, QStringLiteral("部门:"), c, false), 1, 0);
    tail->addWidget(AddLine(EntryText::Department, c), 1, 1, 1, 3);
    tail->addWidget(AddLabel(1075, QStringLiteral("备注:"), c, true), 2, 0, Qt::AlignTop);
    tail->addWidget(AddMultiLine(EntryText::Memo, c), 2, 1, 1, 3);
    tail->setColumnStretch(1, 1);
    root->addLayout(tail);

    // Section tabs and the three sections in one place.
    auto* tabs = new QHBoxLayout;
    const std::array<std::pair<int, const char16_t*>, 3> tabTexts = {
        {{1205, u"▼物品"}, {1203, u"▼扩展"}, {1204, u"▼备用"}}};
    for (std::size_t i = 0; i < tabTexts.size(); ++i) {
        // Tab i opens section i + 1, and section n is page n - 1 of m_sections. The tab texts, the
        // pages added below and the kFirst list in ShowSection must therefore keep the same order:
        // goods, extension, spare.
        m_sectionTabs[i] = AddLabel(tabTexts[i].first, Q(tabTexts[i].second), c, true);
        tabs->addWidget(m_sectionTabs[i]);
        connect(m_sectionTabs[i], &CColourLabel::clicked, this, [this, i] { ShowSection(static_cast<int>(i) + 1); });
    }
    tabs->addStretch();
    root->addLayout(tabs);
    m_sections = new QStackedWidget(c);
    m_sections->addWidget(BuildGoodsSection());
    m_sections->addWidget(BuildExtensionSection());
    m_sections->addWidget(BuildSpareSection());
    root->addWidget(m_sections);

    auto* bottom = new QHBoxLayout;
    m_keepGoods = new QCheckBox(QStringLiteral("固定物品信息"), c);
    m_keepGoods->setObjectName(QStringLiteral("1177"));
    m_controls[1177] = m_keepGoods;
    bottom->addWidget(m_keepGoods);
    CColourLabel* filterLabel = AddLabel(0, QStringLiteral("筛选:"), c, false);
    bottom->addWidget(filterLabel);
    m_unmarked = new QCheckBox(QStringLiteral("未标记"), c);
    m_unmarked->setObjectName(QStringLiteral("1168"));
    m_controls[1168] = m_unmarked;
    m_marked = new QCheckBox(QStringLiteral("已标记"), c);
    m_marked->setObjectName(QStringLiteral("1169"));
    m_controls[1169] = m_marked;
    bottom->addWidget(m_unmarked);
    bottom->addWidget(m_marked);
    bottom->addStretch();
    root->addLayout(bottom);
    m_exportHeader = new QPushButton(QStringLiteral("导出Excel表头"), c);
    m_exportHeader->setObjectName(QStringLiteral("1143"));
    m_exportHeader->setFocusPolicy(Qt::NoFocus);
    // Writing the import workbook comes with the spreadsheet import.
    m_exportHeader->setEnabled(false);
    m_controls[1143] = m_exportHeader;
    root->addWidget(m_exportHeader);
    root->addStretch();

    // The content widget was made without a parent, and the scroll area takes ownership of it
    // here. Its layout is already in place at this point, which the scroll area needs to show and
    // size it properly.
    m_scroll->setWidget(m_content);

    if (m_mode == Mode::Server) {
        // The hidden controls still exist in server mode, so ReadForm, ShowForm and InitPanel can
        // use them without asking for the mode. The filter label has number 0 and cannot be found
        // in m_controls, which is why it was kept in a local variable.
        for (QWidget* w : {static_cast<QWidget*>(m_mark), static_cast<QWidget*>(m_keepGoods),
                           static_cast<QWidget*>(filterLabel), static_cast<QWidget*>(m_unmarked),
                           static_cast<QWidget*>(m_marked), static_cast<QWidget*>(m_exportHeader)})
            w->hide();
    }

    // The casts hold because AddLine made these four editors as QLineEdit. Both popups must exist
    // before WireLabels, which connects to the destination popup, and before the first ShowForm,
    // whose RefreshIndicator hands the kind to it.
    m_destinationPopup = new CDestinationPopup(m_services.baseData,
                                               static_cast<QLineEdit*>(Editor(EntryText::Destination)));
    m_goodsPopup = new CGoodsPopup(m_services.dictionary, static_cast<QLineEdit*>(Editor(EntryText::Goods)),
                                   static_cast<QLineEdit*>(Editor(EntryText::GoodsAlias)),
                                   static_cast<QLineEdit*>(Editor(EntryText::CodeA)));
    WireLabels();

    // The panel's keys apply to every control it holds (the sections included).
    for (QWidget* w : m_content->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QCheckBox*>(w))
            w->installEventFilter(this);
    // Tab into a control below the visible part scrolls it into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && m_content->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 4, 24);
    });
}

CShipmentPanel::~CShipmentPanel() = default;

// Makes a one-line editor and enters it under its EntryText, by which ReadForm and ShowForm reach
// it. The object name is the control number from the spec.
QLineEdit* CShipmentPanel::AddLine(EntryText text, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    const EntryTextSpec& spec = SpecOf(text);
    edit->setObjectName(QString::number(spec.control));
    m_editors[static_cast<std::size_t>(text)] = edit;
    // Texts from Transfer to Spare5 in the enum's order are not entered by number, so Control does
    // not return these editors. They are reached through Editor.
    if (text < EntryText::Transfer || text > EntryText::Spare5)
        m_controls[spec.control] = edit;
    return edit;
}

// Makes the three-line editor used for the addresses and the memo. Its line breaks differ from
// those of a record, so TextOf and SetTextOf convert them in both directions.
QPlainTextEdit* CShipmentPanel::AddMultiLine(EntryText text, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::number(SpecOf(text).control));
    // Tab leaves the field instead of writing a tab character. Enter and the arrow keys stay with
    // the editor, because eventFilter passes them on for multi-line fields.
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(fontMetrics().lineSpacing() * 3 + 10);
    m_editors[static_cast<std::size_t>(text)] = edit;
    m_controls[SpecOf(text).control] = edit;
    return edit;
}

// Number 0 stands for a plain caption: it gets no object name and no entry in m_controls, so many
// captions can share it. For other numbers emplace keeps an entry that is already there. The
// clickable flag sets just the colour and cursor; the action is connected elsewhere, in WireLabels
// or AddLock.
CColourLabel* CShipmentPanel::AddLabel(int number, const QString& text, QWidget* parent, bool clickable) {
    auto* label = new CColourLabel(parent);
    label->setText(text);
    if (number != 0) {
        label->setObjectName(QString::number(number));
        m_controls.emplace(number, label);
    }
    if (clickable) {
        label->SetTextColour(kClickColour);
        label->SetCursor(Qt::PointingHandCursor);
    }
    return label;
}

// Makes the sign that locks a field. ShowLocks later sets its text and disables the field that
// LockedText names for it; the click is connected here, so WireLabels does not deal with locks.
CColourLabel* CShipmentPanel::AddLock(EntryLock lock, int number, QWidget* parent) {
    CColourLabel* label = AddLabel(number, QStringLiteral("◇"), parent, true);
    label->SetTextColour(kLockColour);
    m_lockLabels[static_cast<std::size_t>(lock)] = label;
    connect(label, &CColourLabel::clicked, this, [this, lock] { ToggleLock(lock); });
    return label;
}

QWidget* CShipmentPanel::BuildGoodsSection() {
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(3);
    g->setVerticalSpacing(2);
    using T = EntryText;
    g->addWidget(AddLabel(1047, QStringLiteral("品名:"), w, true), 0, 0);
    g->addWidget(AddLine(T::Goods, w), 0, 1, 1, 3);
    g->addWidget(AddLabel(0, QStringLiteral("别名:"), w, false), 1, 0);
    g->addWidget(AddLine(T::GoodsAlias, w), 1, 1, 1, 3);
    g->addWidget(AddLabel(0, QStringLiteral("甲码:"), w, false), 2, 0);
    g->addWidget(AddLine(T::CodeA, w), 2, 1);
    {
        auto* duty = new QHBoxLayout;
        duty->addWidget(AddLabel(0, QStringLiteral("关税"), w, false));
        duty->addWidget(AddLine(T::Duty, w));
        duty->addWidget(AddLabel(0, QStringLiteral("税率"), w, false));
        duty->addWidget(AddLine(T::TaxRate, w));
        g->addLayout(duty, 2, 2, 1, 2);
    }
    g->addWidget(AddLabel(1161, QStringLiteral("数量:"), w, true), 3, 0);
    g->addWidget(AddLine(T::Quantity, w), 3, 1);
    g->addWidget(AddLabel(0, QStringLiteral("单价:"), w, false), 3, 2);
    g->addWidget(AddLine(T::UnitPrice, w), 3, 3);
    g->addWidget(AddLabel(0, QStringLiteral("货币:"), w, false), 4, 0);
    {
        auto* money = new QComboBox(w);
        money->setObjectName(QStringLiteral("1041"));
        for (auto code : kCurrencyCodes)
            money->addItem(Q(code));
        // As with the settlement list, the currency is entered as the editor of a text, so a code
        // that is not on offer can still be shown and saved; SetTextOf adds it to the list.
        m_editors[static_cast<std::size_t>(T::Money)] = money;
        m_controls[1041] = money;
        g->addWidget(money, 4, 1);
    }
    g->addWidget(AddLabel(0, QStringLiteral("产地:"), w, false), 4, 2);
    g->addWidget(AddLine(T::GoodsOrigin, w), 4, 3);
    g->addWidget(AddLabel(0, QStringLiteral("申明价:"), w, false), 5, 0);
    g->addWidget(AddLine(T::Declared, w), 5, 1);
    g->addWidget(AddLabel(0, QStringLiteral("保价:"), w, false), 5, 2);
    g->addWidget(AddLine(T::Insured, w), 5, 3);
    g->addWidget(AddLabel(1179, QStringLiteral("托运:"), w, true), 6, 0);
    g->addWidget(AddLine(T::TransNote, w), 6, 1, 1, 3);
    g->addWidget(AddLabel(1074, QStringLiteral("包装:"), w, true), 7, 0);
    g->addWidget(AddLine(T::Pack, w), 7, 1);
    g->addWidget(AddLabel(0, QStringLiteral("乙码:"), w, false), 7, 2);
    g->addWidget(AddLine(T::CodeB, w), 7, 3);
    g->addWidget(AddLabel(0, QStringLiteral("丙码"), w, false), 8, 2);
    g->addWidget(AddLine(T::CodeC, w), 8, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return w;
}

QWidget* CShipmentPanel::BuildExtensionSection() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("156"));
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(2);
    using T = EntryText;
    g->addWidget(AddLabel(0, QStringLiteral("转单号:"), w, false), 0, 0);
    g->addWidget(AddLine(T::Transfer, w), 0, 1);
    g->addWidget(AddLabel(0, QStringLiteral("参考号:"), w, false), 1, 0);
    g->addWidget(AddLine(T::Reference, w), 1, 1);
    g->addWidget(AddLabel(0, QStringLiteral("报关号:"), w, false), 2, 0);
    g->addWidget(AddLine(T::Customs, w), 2, 1);
    g->addWidget(AddLabel(1222, QStringLiteral("留用串:"), w, true), 3, 0);
    g->addWidget(AddLine(T::ReserveText, w), 3, 1);
    g->addWidget(AddLabel(0, QStringLiteral("留用数:"), w, false), 4, 0);
    g->addWidget(AddLine(T::ReserveNumber, w), 4, 1);
    g->setRowStretch(5, 1);
    return w;
}

QWidget* CShipmentPanel::BuildSpareSection() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("157"));
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(2);
    const std::array<std::pair<int, const char16_t*>, 5> labels = {
        {{1212, u"备用一:"}, {1214, u"备用二:"}, {1216, u"备用三:"}, {1218, u"备用四:"}, {1220, u"备用五:"}}};
    for (int i = 0; i < 5; ++i) {
        g->addWidget(AddLabel(labels[static_cast<std::size_t>(i)].first, Q(labels[static_cast<std::size_t>(i)].second),
                              w, true),
                     i, 0);
        // The cast relies on Spare1 to Spare5 being consecutive in the enum: row 0 gives Spare1
        // and row 4 gives Spare5. A value put between them would shift the fields against their
        // labels.
        g->addWidget(AddLine(static_cast<EntryText>(static_cast<int>(EntryText::Spare1) + i), w), i, 1);
    }
    g->setRowStretch(5, 1);
    return w;
}

void CShipmentPanel::WireLabels() {
    // at() throws when a number is missing, so this must run after the rows and sections are
    // built. The cast is unchecked: the numbers used with it must belong to labels made by
    // AddLabel.
    auto label = [this](int number) { return static_cast<CColourLabel*>(m_controls.at(number)); };
    connect(static_cast<QPushButton*>(m_controls.at(1015)), &QPushButton::clicked, this,
            &CShipmentPanel::HideRequested);
    connect(label(1066), &CColourLabel::clicked, this, &CShipmentPanel::ChooseKind);
    connect(label(1225), &CColourLabel::clicked, this, &CShipmentPanel::ChooseBatchKind);
    connect(label(1048), &CColourLabel::clicked, this, &CShipmentPanel::EditPieceLines);
    connect(label(1102), &CColourLabel::clicked, this, &CShipmentPanel::AskFee);
    connect(label(1060), &CColourLabel::clicked, this, &CShipmentPanel::EditCollectAmounts);
    connect(label(1142), &CColourLabel::clicked, this, &CShipmentPanel::AssignNumber);
    connect(label(1061), &CColourLabel::clicked, this, &CShipmentPanel::StepDate);
    connect(label(1135), &CColourLabel::clicked, this,
            [this] { CopySms(EntryText::RecipientPhone, EntryText::RecipientSms); });
    connect(label(1136), &CColourLabel::clicked, this, [this] { CopySms(EntryText::SenderPhone, EntryText::SenderSms); });
    connect(label(1047), &CColourLabel::clicked, this, &CShipmentPanel::EditGoodsLines);
    connect(label(1161), &CColourLabel::clicked, this, &CShipmentPanel::Summarize);

    // activated comes only from a choice by the operator, not from setCurrentIndex. Showing a
    // stored shipment therefore keeps its own settlement text, while a new choice of payway
    // replaces it with the one that goes with it.
    connect(m_payway, &QComboBox::activated, this, [this](int index) {
        SetTextOf(EntryText::PayDir, Q(SettlementForPayway(index)));
    });
    // clicked is likewise not sent by setChecked, so InitPanel can tick both boxes without sending
    // a filter change.
    connect(m_unmarked, &QCheckBox::clicked, this, &CShipmentPanel::EmitFilter);
    connect(m_marked, &QCheckBox::clicked, this, &CShipmentPanel::EmitFilter);

    auto* destination = static_cast<QLineEdit*>(Editor(EntryText::Destination));
    connect(destination, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_loading)
            return;
        // The popup searches by at most the first 31 characters; of 40 typed characters the last 9
        // do not count. The field itself keeps the full text, and RefreshIndicator judges that
        // full text.
        m_destinationPopup->SetText(text.left(31));
        RefreshIndicator();
    });
    connect(m_destinationPopup, &CDestinationPopup::Taken, this, &CShipmentPanel::TakeDestination);
    auto* goods = static_cast<QLineEdit*>(Editor(EntryText::Goods));
    connect(goods, &QLineEdit::textEdited, this, [this](const QString& text) {
        // With an empty dictionary there is nothing to propose, so the popup is not called at all.
        // The search text is cut to 63 characters.
        if (!m_loading && m_services.dictionary.Size() > 0)
            m_goodsPopup->SetText(text.left(63));
    });
}

// ---- moving texts between the controls and the form ----

QWidget* CShipmentPanel::Editor(EntryText text) const { return m_editors[static_cast<std::size_t>(text)]; }

// Finds a control by its number. The result is null for a number that was not entered, such as
// those AddLine leaves out, so callers must check it.
QWidget* CShipmentPanel::Control(int number) const {
    auto found = m_controls.find(number);
    return found == m_controls.end() ? nullptr : found->second;
}

// Reads an editor whatever its type. Multi-line texts come back with the line breaks of a record,
// so m_form holds them in stored form. A null editor fails the three casts and gives an empty
// text.
QString CShipmentPanel::TextOf(EntryText text) const {
    QWidget* w = Editor(text);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
        return QString::fromStdU16String(ToRecordLineBreaks(multi->toPlainText().toStdU16String()));
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

void CShipmentPanel::SetTextOf(EntryText text, const QString& value) {
    QWidget* w = Editor(text);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // Setting an equal text again would move the cursor to the end and drop the undo history.
        // ShowForm runs after many small actions, so unchanged fields are left alone; the
        // multi-line case does the same, comparing in editor line breaks.
        if (line->text() != value)
            line->setText(value);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        const QString shown = QString::fromStdU16String(ToEditorLineBreaks(value.toStdU16String()));
        if (multi->toPlainText() != shown)
            multi->setPlainText(shown);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // An empty value that is not in the list gives index -1, which clears the selection, and
        // TextOf then reads it back as empty. A non-empty unknown value is appended and stays in
        // the list for later shipments.
        int index = combo->findText(value);
        // A stored code the list does not offer stays what it was.
        if (index < 0 && !value.isEmpty()) {
            combo->addItem(value);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
    }
}

// Brings the form up to date with the screen. Goods lines, piece lines, collect amounts, locks and
// currentId have no editor here, so they live in m_form alone and are not touched. Code that
// changes m_form and then calls ShowForm must call this first, or typed input is overwritten with
// older values.
void CShipmentPanel::ReadForm() {
    for (int i = 0; i < kEntryTextCount; ++i)
        m_form.texts[static_cast<std::size_t>(i)] = U(TextOf(static_cast<EntryText>(i)));
    // A drop list without a selection reports -1; it is stored as 0, the first entry.
    m_form.itemType = std::max(0, m_itemType->currentIndex());
    m_form.language = std::max(0, m_language->currentIndex());
    m_form.payway = std::max(0, m_payway->currentIndex());
    m_form.marked = m_mark->isChecked();
    m_form.keepGoods = m_keepGoods->isChecked();
}

void CShipmentPanel::ShowForm() {
    // While this is set, the typing handlers in WireLabels do nothing, so filling the fields opens
    // no popup. The locks, state line and indicator are refreshed after the texts, because
    // RefreshIndicator reads the editors and not the form.
    m_loading = true;
    for (int i = 0; i < kEntryTextCount; ++i)
        SetTextOf(static_cast<EntryText>(i), Q(m_form.texts[static_cast<std::size_t>(i)]));
    m_itemType->setCurrentIndex(m_form.itemType);
    m_language->setCurrentIndex(m_form.language);
    m_payway->setCurrentIndex(m_form.payway);
    m_mark->setChecked(m_form.marked);
    m_keepGoods->setChecked(m_form.keepGoods);
    m_loading = false;
    ShowLocks();
    RefreshStatus();
    RefreshIndicator();
}

// Returns the panel's own form, not a copy, after reading the screen into it. The reference shows
// later changes too, so a caller that needs a fixed state must copy it.
const EntryForm& CShipmentPanel::Form() {
    ReadForm();
    return m_form;
}

// A locked field is disabled against typing, but its text is still read by ReadForm and can still
// be set by SetTextOf.
void CShipmentPanel::ShowLocks() {
    for (int i = 0; i < kEntryLockCount; ++i) {
        auto lock = static_cast<EntryLock>(i);
        bool locked = m_form.Locked(lock);
        m_lockLabels[static_cast<std::size_t>(i)]->setText(locked ? QStringLiteral("◆") : QStringLiteral("◇"));
        Editor(LockedText(lock))->setEnabled(!locked);
    }
}

QString CShipmentPanel::StatusText() const { return m_status->LabelText(); }

void CShipmentPanel::RefreshStatus() {
    QString text;
    if (m_mode == Mode::Server)
        text = m_form.currentId < 0 ? QStringLiteral("请读取(双击)业务记录") : QStringLiteral("修改预录业务[待处理]");
    else if (m_form.currentId < 0)
        text = QStringLiteral("添加新业务记录");
    else
        text = QStringLiteral("修改业务记录:%1").arg(m_form.currentId);
    m_status->setText(text);
}

void CShipmentPanel::RefreshIndicator() {
    // Kind and destination are taken from the editors, trimmed and turned into GBK for the base
    // data. An unknown kind gives null, which also goes to the popup. The null test stands first
    // in the condition, so KindServesDestination is not called without a kind.
    const ExpressKind* kind = m_services.baseData.FindKindByName(ToGbk(TextOf(EntryText::Kind).trimmed()));
    m_destinationPopup->SetKind(kind);
    std::string destination = ToGbk(TextOf(EntryText::Destination).trimmed());
    bool valid = kind != nullptr && !destination.empty() && CBaseData::KindServesDestination(kind, destination);
    m_indicator->setText(valid ? QStringLiteral("√") : QStringLiteral("※"));
    m_indicator->SetTextColour(valid ? QColor(0, 160, 0) : QColor(128, 0, 0));
}

void CShipmentPanel::ShowSection(int section) {
    // Sections count from 1 and values outside are pulled in, so 0 becomes 1 and 7 becomes 3.
    // Section 2, for example, shows page 1, colours the middle tab red and puts the focus in
    // Transfer.
    m_section = std::clamp(section, 1, 3);
    m_sections->setCurrentIndex(m_section - 1);
    for (int i = 0; i < 3; ++i)
        m_sectionTabs[static_cast<std::size_t>(i)]->SetTextColour(i + 1 == m_section ? QColor(255, 0, 0)
                                                                                   : kClickColour);
    // Choosing a section puts the operator into it.
    static constexpr EntryText kFirst[] = {EntryText::Goods, EntryText::Transfer, EntryText::Spare1};
    // InitPanel calls this too; a panel that is not on screen yet must not ask for the focus.
    if (isVisible())
        Editor(kFirst[m_section - 1])->setFocus();
}

// ---- the operations ----

std::u16string CShipmentPanel::Today() const {
    LocalDateTime now = ToLocal(m_services.clock.Now());
    char text[16];
    // Fixed widths give texts like 2024.03.07: ten characters and the closing null, which fit the
    // 16-byte buffer. They are plain ASCII, so they can be widened one by one to UTF-16.
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", now.year, now.month, now.day);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The first call sets up the panel; later calls just start a new shipment.
void CShipmentPanel::InitPanel() {
    if (!m_initialised) {
        m_initialised = true;
        if (!m_services.baseData.KindNames().empty())
            m_form[EntryText::Kind] = m_services.baseData.KindNames().front();
        m_unmarked->setChecked(true);
        m_marked->setChecked(true);
        // The form must be on screen before NewShipment runs, because that begins with ReadForm.
        // Without this step the still empty editors would overwrite the starting values, among
        // them the kind set above.
        ShowForm();
        ShowSection(1);
    }
    NewShipment();
}

void CShipmentPanel::NewShipment() {
    // What is on screen goes into the form first, so ResetEntryForm works from the current input
    // and not from the state of the last operation. The defaults are asked for anew each time;
    // without a defaults function an empty EntryDefaults is used.
    ReadForm();
    ResetEntryForm(m_form, m_services.defaults ? m_services.defaults() : EntryDefaults{}, Today());
    // Base data downloaded after the panel was set up gives a kind to start from.
    if (m_form[EntryText::Kind].empty() && !m_services.baseData.KindNames().empty())
        m_form[EntryText::Kind] = m_services.baseData.KindNames().front();
    ShowForm();
    m_destinationPopup->hide();
    m_goodsPopup->hide();
}

void CShipmentPanel::BaseDataChanged() {
    // Fills in a kind only for a new shipment whose kind is still empty; an open shipment or a
    // kind already chosen stays. The editor is tested and not the form, which may be behind the
    // screen. The next ReadForm carries the kind into the form.
    if (m_form.currentId != -1 || m_services.baseData.KindNames().empty())
        return;
    if (!TextOf(EntryText::Kind).trimmed().isEmpty())
        return;
    SetTextOf(EntryText::Kind, QString::fromStdU16String(m_services.baseData.KindNames().front()));
    RefreshIndicator();
}

// Sends one request and hands the result to done. Without a serverPost function the call blocks
// and done has run before it returns; with one, done runs when the answer comes. Callers must be
// right in both cases, so nothing that depends on the answer may follow the call.
void CShipmentPanel::PostToServer(std::string envelope, int replySize, Services::Done done) {
    if (!m_services.serverPost) {
        // The buffer starts as zeros, so what a shorter reply leaves unwritten reads as zero. It
        // is freed on return, so done must not keep the pointer.
        std::vector<char> reply(static_cast<std::size_t>(replySize), 0);
        const int result = PostTransaction(GetServerHost(m_services.server), m_services.server.port, kTransactionPath,
                                           envelope, reply.data(), replySize);
        done(result, reply.data());
        return;
    }
    // Disabling the panel stops typing and clicking while the answer is awaited. The flag is
    // needed as well, because the owner can still call LoadShipment or SaveShipment directly.
    m_waiting = true;
    setEnabled(false);
    m_services.serverPost(std::move(envelope), replySize,
                          [this, done = std::move(done)](int result, char* reply) {
                              // The panel is released before done runs. The next step may start
                              // another exchange or put the focus into a field through
                              // StartNextShipment, and Qt gives no focus to a disabled widget.
                              m_waiting = false;
                              setEnabled(true);
                              done(result, reply);
                          });
}

void CShipmentPanel::ShowFetched(int id, FetchedShipment fetched) {
    // The server names the kind by its code.
    if (const ExpressKind* kind = m_services.baseData.FindKindByCode(FieldText(fetched.record.czefkind)))
        SetFieldText(fetched.record.czefkind, kind->name);
    LoadEntryForm(m_form, fetched.record, std::move(fetched.goods), std::move(fetched.pieces));
    // Set after loading, so the form carries the id that was asked for; SaveShipment and
    // DeleteShipment later send this id to the server.
    m_form.currentId = id;
    ShowForm();
}

void CShipmentPanel::LoadShipment(int id) {
    ReadForm();
    if (m_mode == Mode::Server) {
        if (m_waiting)
            return; // one exchange at a time
        PostToServer(FetchUploadedEnvelope(m_services.login, id), kFetchReplySize,
                     [this, id](int result, char* reply) {
                         FetchedShipment fetched;
                         // A negative result means there is no shipment to show. The panel then
                         // goes back to an empty form, so the one opened before does not stay on
                         // screen under a failed request.
                         if (ReadFetchedUploaded(result, reply, id, fetched, 11, m_services.prompt) < 0)
                             NewShipment();
                         else
                             ShowFetched(id, std::move(fetched));
                     });
        return;
    } else {
        ShipmentRecord record;
        std::vector<GoodsRecord> goods;
        std::vector<PieceRecord> pieces;
        {
            // The record pointer leads into the store and is used only under the lock. The record
            // with its goods and piece lines is copied in one locked step, so the three belong
            // together; loading the form and showing it follow after the lock is released. An
            // unknown id leaves the screen as it was.
            std::lock_guard lock(m_services.store.lock);
            const ShipmentRecord* stored = m_services.store.shipments.RecordById(id);
            if (stored == nullptr)
                return;
            record = *stored;
            m_services.store.goods.CopyByOwner(goods, id);
            m_services.store.pieces.CopyByOwner(pieces, id);
        }
        LoadEntryForm(m_form, record, std::move(goods), std::move(pieces));
    }
    ShowForm();
}

// False means that nothing was saved or sent. In server mode true says just that the request went
// out: a refusal comes later through the reply handler, and UploadedChanged is the sign of
// success. In local mode true means that the shipment is stored.
bool CShipmentPanel::SaveShipment() {
    ReadForm();
    if (m_mode == Mode::Server && m_form.currentId < 0)
        return false; // nothing loaded to modify
    EntryContext context{&m_services.numbering, m_services.baseData.VolumeLetter()};
    std::optional<ShipmentRecord> record = BuildShipmentRecord(m_form, context, m_services.prompt);
    // Trimmed texts and an assigned number show even when a later check refused the save.
    ShowForm();
    if (!record)
        return false;
    if (m_mode == Mode::Server) {
        if (m_waiting)
            return false; // one exchange at a time
        // The id and the record are copied into the handler, since the local record is gone by the
        // time a late answer arrives.
        const int id = m_form.currentId;
        std::optional<std::string> envelope = ModifyUploadedEnvelope(m_services.login, m_services.baseData, id, *record,
                                                                      m_form.goods, m_form.pieces, m_services.prompt);
        if (!envelope)
            return false;
        PostToServer(std::move(*envelope), kModifyReplySize,
                     [this, id, saved = *record](int result, char* reply) {
                         // Refused: the panel keeps its input (the reason was shown).
                         if (!ReadModifyUploadedReply(result, reply, m_services.prompt))
                             return;
                         emit UploadedChanged(id, true, saved);
                         StartNextShipment();
                     });
        return true;
    }
    if (!StoreShipment(m_services.store, m_form, *record, m_services.prompt))
        return false;
    // Sent before the form is cleared. The signal carries the finished record, so a receiver need
    // not read the panel.
    emit ShipmentSaved(*record);
    StartNextShipment();
    return true;
}

void CShipmentPanel::StartNextShipment() {
    // Used after a save or delete. NewShipment alone leaves the scroll position and the focus
    // where they are, so other callers can reset the form without moving the operator.
    NewShipment();
    // The next shipment starts at the top of the form, in its first field.
    m_scroll->verticalScrollBar()->setValue(0);
    if (isVisible())
        Editor(EntryText::Items)->setFocus(Qt::OtherFocusReason);
}

void CShipmentPanel::DeleteShipment() {
    ReadForm();
    // The id is kept apart, since it is needed for the signal after the shipment is gone. A new
    // shipment has nothing to delete and ends here without a question.
    const int id = m_form.currentId;
    if (id < 0)
        return;
    if (!m_services.prompt.AskYesNo(kDeleteQuestion, kDeleteCaption, PromptIcon::Question))
        return;
    if (m_mode == Mode::Server) {
        if (!DeleteUploaded(m_services.login, m_services.server, id, m_services.prompt))
            return;
        // The flag false tells the receiver that the shipment was deleted; the empty record just
        // fills the place. After a save the same signal carries true and the saved record. If the
        // deletion fails, the panel keeps the shipment open.
        emit UploadedChanged(id, false, ShipmentRecord{});
    } else {
        RemoveShipment(m_services.store, id);
        emit ShipmentDeleted(id);
    }
    StartNextShipment();
}

void CShipmentPanel::BackupFields() {
    // Takes the input as it is on screen. There is one backup, and a second call replaces it;
    // restoring does not use it up, so the same values can be put into several shipments.
    ReadForm();
    m_backup = m_form;
    m_hasBackup = true;
}

void CShipmentPanel::RestoreFields() {
    if (!m_hasBackup)
        return;
    // Needed although the texts are replaced right after: the tick for keeping the goods is not
    // restored, and ShowForm would otherwise write back its older state from the form.
    ReadForm();
    // The values come back; which shipment is open, its lines and the locks stay.
    m_form.texts = m_backup.texts;
    m_form.itemType = m_backup.itemType;
    m_form.language = m_backup.language;
    m_form.payway = m_backup.payway;
    m_form.marked = m_backup.marked;
    m_form.collect = m_backup.collect;
    ShowForm();
}

// ---- keys ----

void CShipmentPanel::MoveOn(bool forward) { focusNextPrevChild(forward); }

// Handles the keys for the fields, drop lists and ticks of the panel. Returning true ends the key
// there; what is passed on reaches the control as usual. The order of the tests matters:
// destination and goods come before the general Enter rule, because Enter there first takes an
// entry from the popup.
bool CShipmentPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() & Qt::ControlModifier;
    if (control && key->key() == Qt::Key_S) {
        SaveShipment();
        return true;
    }
    // Swallowed, so it does not travel on to an enclosing window.
    if (key->key() == Qt::Key_Escape)
        return true;
    const bool multiLine = qobject_cast<QPlainTextEdit*>(watched) != nullptr;
    QWidget* destination = Editor(EntryText::Destination);
    QWidget* goods = Editor(EntryText::Goods);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool pick = control && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_5;

    if (watched == destination && (enter || pick)) {
        // Ctrl+1 to Ctrl+5 choose rows 0 to 4, so Ctrl+3 takes row 2; Enter takes the first row.
        // Take is tried only while the popup is visible, and a row it does not accept is handled
        // like no choice.
        int row = pick ? key->key() - Qt::Key_1 : 0;
        if (!(m_destinationPopup->isVisible() && m_destinationPopup->Take(row))) {
            // Nothing taken: the destination stays as typed, region mainland.
            m_form.language = 0;
            m_language->setCurrentIndex(0);
            static_cast<QLineEdit*>(destination)->end(false);
        }
        MoveOn();
        return true;
    }
    if (watched == goods && (enter || pick)) {
        // A goods text without a match needs no further step: it stays as typed and the focus
        // moves on.
        if (m_goodsPopup->isVisible())
            m_goodsPopup->Take(pick ? key->key() - Qt::Key_1 : 0);
        MoveOn();
        return true;
    }
    // In the address and memo fields Enter and the arrows must work on the text, so the rules
    // below for moving between fields do not apply to them.
    if (multiLine)
        return QWidget::eventFilter(watched, event);
    // Plain Up and Down move between fields, in drop lists too, so they do not change the chosen
    // entry by accident. With Ctrl held the arrows go through to the control.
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

// ---- label actions ----

void CShipmentPanel::TakeDestination(const DestinationRecord* record) {
    if (record == nullptr)
        return;
    // The typed input is read first, so that ShowForm does not lose it. The full Chinese name
    // replaces what was typed before ApplyDestination adjusts the form, and ShowForm also renews
    // the indicator for the new pair of kind and destination.
    ReadForm();
    m_form[EntryText::Destination] = CodePage::GbkToUtf16(record->chineseName);
    ApplyDestination(m_form, *record);
    ShowForm();
}

void CShipmentPanel::ChooseKind() {
    QStringList names;
    for (const std::u16string& name : m_services.baseData.KindNames())
        names << Q(name);
    std::optional<QString> chosen = PickFromList(QStringLiteral("快递类别列表（双击选取！）"), names, this);
    if (!chosen || chosen->isEmpty())
        return;
    // Only the editor changes here; the form gets the kind at the next ReadForm. Closing the list
    // without a choice leaves the old kind.
    SetTextOf(EntryText::Kind, *chosen);
    RefreshIndicator();
}

void CShipmentPanel::ChooseBatchKind() {
    QStringList names;
    for (const std::u16string& name : m_services.baseData.KindNames())
        names << Q(name);
    std::optional<QString> chosen =
        PickFromList(QStringLiteral("批量更改快递类别(列表中选中的),双击选择！"), names, this);
    if (!chosen || chosen->isEmpty())
        return;
    // The panel changes no shipment itself: the receiver of the signal does that for the selected
    // ones. The form is then reset, so a shipment that was open cannot be saved again with its
    // earlier kind.
    emit BatchKindChosen(*chosen);
    NewShipment();
}

void CShipmentPanel::EditGoodsLines() {
    ReadForm();
    // The dialog works on a copy, so giving up leaves the lines in the form untouched.
    std::vector<GoodsRecord> goods = m_form.goods;
    if (!EditGoods(goods, m_form.currentId, m_mode == Mode::Server, m_services.store.goods, m_services.store.lock,
                   m_services.dictionary, m_services.prompt, this))
        return;
    m_form.goods = std::move(goods);
    // The lines are summed up into the form by themselves only when no goods text was entered.
    // Otherwise the operator's text stays, and Summarize can be called by its label.
    if (Q(m_form[EntryText::Goods]).trimmed().isEmpty())
        SummarizeGoods(m_form);
    ShowForm();
}

void CShipmentPanel::EditPieceLines() {
    ReadForm();
    std::optional<double> items = ParseAmount(m_form[EntryText::Items]);
    // The count must lie from 1 to below 100000 and loses its fraction: 3.7 gives 3, while 0,
    // 100000 or a text that is no number gives 1. The upper limit also keeps the conversion to int
    // in range.
    int total = items && *items >= 1 && *items < 100000 ? static_cast<int>(*items) : 1;
    double weight = ParseAmount(m_form[EntryText::Weight]).value_or(0);
    if (!EditPieces(total, m_form.pieces, weight, m_services.baseData.VolumeLetter(), m_services.dictionary,
                    m_services.prompt, this))
        return;
    // Set after the dialog was confirmed, so the form can tell edited piece lines from loaded
    // ones. The weight is then written back from the variable given to the dialog.
    m_form.piecesChanged = true;
    m_form[EntryText::Weight] = AmountText(weight, 3);
    ShowForm();
}

void CShipmentPanel::EditCollectAmounts() {
    ReadForm();
    double fee = ParseAmount(m_form[EntryText::Amount]).value_or(0);
    CollectAmounts amounts = m_form.collect;
    // The amounts have no field on the panel, so there is nothing to show again. They stay in the
    // form through later ReadForm calls until a save, a restore or another step uses or replaces
    // them.
    if (EditCollect(m_form.payway == 2, fee, amounts, m_services.prompt, this))
        m_form.collect = amounts;
}

void CShipmentPanel::AssignNumber() {
    ReadForm();
    // A stored or uploaded shipment keeps its number; here the label does nothing.
    if (m_form.currentId >= 0 || m_mode == Mode::Server)
        return; // new shipments only
    std::string kind = ToGbk(TextOf(EntryText::Kind).trimmed());
    // The number goes into the editor only, and SaveShipment takes it from there through ReadForm.
    SetTextOf(EntryText::Number, FromGbk(MakeWaybillNumber(m_services.numbering, kind, -1, true)));
}

void CShipmentPanel::StepDate() {
    SetTextOf(EntryText::Date, Q(NextBusinessDate(U(TextOf(EntryText::Date)), m_services.businessDates)));
}

void CShipmentPanel::CopySms(EntryText phone, EntryText sms) {
    // A phone text that gives no SMS number leaves the SMS field as it is.
    if (std::optional<std::u16string> text = SmsFromPhone(U(TextOf(phone))))
        SetTextOf(sms, Q(*text));
}

void CShipmentPanel::Summarize() {
    ReadForm();
    // The form was changed only if this returns true, so the screen is redrawn just then. AskFee
    // follows the same pattern with the fee query.
    if (SummarizeGoods(m_form))
        ShowForm();
}

void CShipmentPanel::AskFee() {
    ReadForm();
    if (QueryFee(m_form, m_services.login, m_services.server, m_services.baseData, m_services.prompt))
        ShowForm();
}

void CShipmentPanel::ToggleLock(EntryLock lock) {
    auto index = static_cast<std::size_t>(lock);
    // Changes the form alone and refreshes the locks; a full ShowForm here would overwrite input
    // that has not been read yet.
    m_form.locks[index] = !m_form.locks[index];
    ShowLocks();
}

// Both ticks go into one code, the unmarked one first. The signal is sent at each click, also when
// both boxes end up empty; what to list then is up to the receiver.
void CShipmentPanel::EmitFilter() { emit FilterChanged(FilterCode(m_unmarked->isChecked(), m_marked->isChecked())); }

} // namespace orvik
