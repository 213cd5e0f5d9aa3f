/*
 * Edits the goods lines of one shipment in a working copy, m_rows, and gives them back as a whole
 * on OK. A double click loads a row into the inputs and sets m_editing; AddOrModify then
 * overwrites that row, or appends one when none is being edited, and DeleteRow removes it. Both
 * count the change in m_changes, redraw the list and clear the inputs. accept renumbers changed
 * lines and, for a stored shipment outside server mode, writes them to the file before EditGoods
 * passes them to its caller.
 */
#include "shipment/ui/GoodsDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "common/FieldToText.h"
#include "common/ui/DialogKeys.h"
#include "platform/Prompt.h"
#include "shipment/LineRules.h"
#include "shipment/ui/GoodsPopup.h"
#include "storage/RecordFiles.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

// The default of 62 is the same limit that AddOrModify passes to FieldToText for the five text
// fields.
QLineEdit* Edit(QWidget* parent, const char* id, int maxLength = 62) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setMaxLength(maxLength);
    return e;
}

// Taking the array by reference keeps its size N in the type, where a plain pointer would lose it.
template <std::size_t N>
QString Text(const char (&field)[N]) {
    return FromGbk(FieldText(field));
}

} // namespace

CGoodsDlg::CGoodsDlg(const std::vector<GoodsRecord>& goods, int shipmentId, bool serverMode, CGoodsFile& file,
                     std::mutex& storeLock, const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent)
    : QDialog(parent), m_original(goods), m_result(goods), m_shipmentId(shipmentId), m_serverMode(serverMode),
      m_file(file), m_storeLock(storeLock), m_prompt(prompt) {
    setObjectName(QStringLiteral("134"));
    setWindowTitle(QStringLiteral("多件物品信息管理"));
    auto* grid = new QGridLayout(this);
    m_description = Edit(this, "1065");
    m_alias = Edit(this, "1234");
    m_codeA = Edit(this, "1235");
    m_codeB = Edit(this, "1236");
    m_codeC = Edit(this, "1237");
    m_duty = Edit(this, "1238", 16);
    m_rate = Edit(this, "1239", 16);
    m_quantity = Edit(this, "1067", 10);
    m_price = Edit(this, "1068", 16);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"品名:", m_description}, {"别名:", m_alias}, {"甲码:", m_codeA}, {"乙码:", m_codeB}, {"丙码:", m_codeC},
        {"数量:", m_quantity},    {"单价:", m_price}, {"关税:", m_duty},  {"税率:", m_rate}};
    int r = 0;
    for (const auto& [label, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        grid->addWidget(edit, r, 1);
        ++r;
    }
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("添加&S"), this);
    m_add->setObjectName(QStringLiteral("1012"));
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_delete->setObjectName(QStringLiteral("1017"));
    auto* reload = new QPushButton(QStringLiteral("刷新原值"), this);
    reload->setObjectName(QStringLiteral("1041"));
    auto* ok = new QPushButton(QStringLiteral("确认数据 &C"), this);
    ok->setObjectName(QStringLiteral("1"));
    for (QPushButton* b : {m_add, m_delete, reload, ok}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // After the nine input rows r is 9, so the buttons take grid row 9 and the list row 10, each
    // across both columns.
    grid->addLayout(buttons, r++, 0, 1, 2);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1000"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The order must match the strings that Fill puts into each item, since both are matched by
    // column position only.
    const std::pair<const char*, int> columns[] = {{"物品名称", 150}, {"数量", 40},      {"单价", 60},
                                                   {"关税", 60},      {"税率", 60},      {"物品别名", 100},
                                                   {"物品甲码", 80},  {"物品乙码", 80}, {"物品丙码", 80}};
    QStringList titles;
    for (const auto& c : columns)
        titles << QString::fromUtf8(c.first);
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
        m_list->setColumnWidth(i, columns[i].second);
    grid->addWidget(m_list, r, 0, 1, 2);
    resize(760, 520);

    m_popup = new CGoodsPopup(dictionary, m_description, m_alias, m_codeA);
    connect(m_add, &QPushButton::clicked, this, [this] { AddOrModify(); });
    connect(m_delete, &QPushButton::clicked, this, &CGoodsDlg::DeleteRow);
    connect(reload, &QPushButton::clicked, this, &CGoodsDlg::Reload);
    connect(ok, &QPushButton::clicked, this, &CGoodsDlg::accept);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this,
            [this] { AddOrModify(); });
    // Fill adds the items in the order of m_rows, so the top-level index is also the index EditRow
    // expects. Sorting the list would break this.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditRow(m_list->indexOfTopLevelItem(item)); });
    new DialogKeys(this);
    // This has to come after the widgets are created: Fill writes to the list, and ClearInputs to
    // the edits and both buttons.
    Reload();
}

// Rebuilds the whole list from m_rows. clear() deletes the old items, so no item pointer may be
// kept across a call.
void CGoodsDlg::Fill() {
    m_list->clear();
    for (const GoodsRecord& g : m_rows) {
        auto* item = new QTreeWidgetItem(QStringList{Text(g.cgoods), QString::number(g.iquantity),
                                                     QString::number(g.fprice, 'f', 2),
                                                     QString::number(g.fgcustom, 'f', 2),
                                                     QString::number(g.fgcrate, 'f', 4), Text(g.cgoodsa),
                                                     Text(g.cgcodea), Text(g.cgcodeb), Text(g.cgcodec)});
        item->setData(0, Qt::UserRole, g.id);
        m_list->addTopLevelItem(item);
    }
}

// Also leaves edit mode: the next AddOrModify appends a row, and deleting is disabled until a row
// is loaded again.
void CGoodsDlg::ClearInputs() {
    for (QLineEdit* e : {m_description, m_alias, m_codeA, m_codeB, m_codeC})
        e->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_price->setText(QStringLiteral("1.00"));
    m_duty->setText(QStringLiteral("0"));
    m_rate->setText(QStringLiteral("0"));
    // An index kept after a delete or a reload could point at another row or past the end of
    // m_rows.
    m_editing = -1;
    m_add->setText(QStringLiteral("添加&S"));
    m_delete->setEnabled(false);
    m_description->setFocus();
}

void CGoodsDlg::Reload() {
    m_rows = m_original;
    // With the original lines back there is nothing to save, so accept will neither renumber them
    // nor write the file.
    m_changes = 0;
    Fill();
    ClearInputs();
}

void CGoodsDlg::EditRow(int row) {
    // indexOfTopLevelItem gives -1 for an item it does not find, which ends here.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    const GoodsRecord& g = m_rows[static_cast<std::size_t>(row)];
    m_description->setText(Text(g.cgoods));
    m_alias->setText(Text(g.cgoodsa));
    m_codeA->setText(Text(g.cgcodea));
    m_codeB->setText(Text(g.cgcodeb));
    m_codeC->setText(Text(g.cgcodec));
    m_quantity->setText(QString::number(g.iquantity));
    m_price->setText(QString::number(g.fprice, 'f', 2));
    m_duty->setText(QString::number(g.fgcustom, 'f', 2));
    m_rate->setText(QString::number(g.fgcrate, 'f', 4));
    m_editing = row;
    m_add->setText(QStringLiteral("修改&S"));
    m_delete->setEnabled(true);
}

// The new record is built in a local, and m_rows is touched only after the last check has passed.
// A false return therefore leaves the rows, the change count and the edit mode as they were.
bool CGoodsDlg::AddOrModify() {
    GoodsRecord g{};
    std::u16string texts[5] = {m_description->text().toStdU16String(), m_alias->text().toStdU16String(),
                               m_codeA->text().toStdU16String(), m_codeB->text().toStdU16String(),
                               m_codeC->text().toStdU16String()};
    // The chain stops at the first field that is refused, so a later field is converted only when
    // those before it have passed.
    if (!FieldToText(texts[0], g.cgoods, 1, 62, u"物品名称", ReferenceMode::Off, m_prompt) ||
        !FieldToText(texts[1], g.cgoodsa, 0, 62, u"物品别名", ReferenceMode::Off, m_prompt) ||
        !FieldToText(texts[2], g.cgcodea, 0, 62, u"物品甲码", ReferenceMode::Off, m_prompt) ||
        !FieldToText(texts[3], g.cgcodeb, 0, 62, u"物品乙码", ReferenceMode::Off, m_prompt) ||
        !FieldToText(texts[4], g.cgcodec, 0, 62, u"物品丙码", ReferenceMode::Off, m_prompt))
        return false;
    // Amounts: numbers, never negative; the quantity a whole number.
    QLineEdit* numbers[] = {m_quantity, m_price, m_duty, m_rate};
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        std::optional<double> v = ParseAmount(numbers[i]->text().toStdU16String());
        // Index 0 is the quantity: 2.5 fails the floor test, and 3000000000 exceeds the 32-bit
        // range that the cast below needs. A whole negative such as -2 passes here and gets its
        // own message in the next check; -2.5 is already reported as not a number.
        if (!v || (i == 0 && (*v != std::floor(*v) || *v > 2147483647.0))) {
            m_prompt.Message(kNotANumberText, {}, PromptIcon::Warning);
            numbers[i]->setFocus();
            return false;
        }
        if (*v < 0) {
            m_prompt.Message(kNegativeValueText, {}, PromptIcon::Warning);
            numbers[i]->setFocus();
            return false;
        }
        values[i] = *v;
    }
    g.iquantity = static_cast<std::int32_t>(values[0]);
    g.fprice = values[1];
    g.fgcustom = values[2];
    g.fgcrate = values[3];
    if (m_editing >= 0) {
        GoodsRecord& row = m_rows[static_cast<std::size_t>(m_editing)];
        // The new record began zeroed, so the id and owner of the edited line must be carried over
        // before it is overwritten.
        g.id = row.id;
        g.ownerId = row.ownerId;
        row = g;
    } else {
        // A provisional line id above every id in use; the file gives the real one.
        int base = m_serverMode ? 0 : m_file.GetLastId();
        for (const GoodsRecord& r : m_rows)
            base = std::max(base, r.id);
        // With a last id of 40, two rows with lower ids and one earlier change, the new id is 40 +
        // 1 + 2 + 1 = 44. The final 1 keeps it above the base even for the first line of an empty
        // list.
        g.id = base + m_changes + static_cast<int>(m_rows.size()) + 1;
        g.ownerId = m_shipmentId;
        m_rows.push_back(g);
    }
    ++m_changes;
    Fill();
    ClearInputs();
    return true;
}

void CGoodsDlg::DeleteRow() {
    // The button is disabled while no row is loaded; this check keeps erase from getting an
    // iterator before the start of the vector.
    if (m_editing < 0)
        return;
    // The rows behind the erased one move up by one, so m_editing is stale until ClearInputs
    // resets it.
    m_rows.erase(m_rows.begin() + m_editing);
    ++m_changes;
    Fill();
    ClearInputs();
}

void CGoodsDlg::accept() {
    // Without changes m_result keeps the lines given to the constructor, with their ids, and the
    // file is left alone.
    if (m_changes > 0) {
        std::vector<GoodsRecord> lines;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            GoodsRecord g = m_rows[i];
            // Ids become plain positions from 0, replacing stored and provisional ones alike: rows
            // with ids 12, 13 and 44 go out as 0, 1 and 2. m_rows itself keeps its ids, as g is a
            // copy.
            g.id = static_cast<std::int32_t>(i);
            g.ownerId = m_shipmentId;
            lines.push_back(g);
        }
        // A stored shipment's lines are replaced in the file as a whole, or not at all.
        if (m_shipmentId > 0 && !m_serverMode && !ReplaceGoodsLines(m_file, m_storeLock, m_shipmentId, lines)) {
            m_prompt.Message(kGoodsSaveFailedText, {}, PromptIcon::Error);
            // The dialog stays open with m_rows and m_changes intact, so OK can be tried again.
            return;
        }
        // This is also reached in server mode and for a shipment id of 0 or less. Nothing is
        // written to the file then, and the caller receives the lines through m_result.
        m_result = std::move(lines);
    }
    QDialog::accept();
}

// The dialog works on copies, so `goods` changes only after acceptance. When this returns true for
// a changed, stored shipment outside server mode, the file has already been given the new lines.
bool EditGoods(std::vector<GoodsRecord>& goods, int shipmentId, bool serverMode, CGoodsFile& file,
               std::mutex& storeLock, const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent) {
    CGoodsDlg dialog(goods, shipmentId, serverMode, file, storeLock, dictionary, prompt, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    goods = dialog.Goods();
    return true;
}

} // namespace orvik
