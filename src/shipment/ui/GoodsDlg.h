#pragma once
// Dialog 134 "多件物品信息管理": the goods lines of a shipment. For a shipment
// already stored locally, confirming writes the goods file at once.

#include <QDialog>

#include <mutex>
#include <vector>

#include "shipment/GoodsDictionary.h"
#include "shipment/ShipmentRecords.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orvik {

class CGoodsFile;
class CGoodsPopup;
class Prompt;

class CGoodsDlg : public QDialog {
    Q_OBJECT
public:
    // `shipmentId` is -1 for a shipment not stored yet; in server mode the
    // lines belong to an uploaded pre-entry and the local file is not touched.
    CGoodsDlg(const std::vector<GoodsRecord>& goods, int shipmentId, bool serverMode, CGoodsFile& file,
              std::mutex& storeLock, const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent = nullptr);

    // The lines after OK.
    const std::vector<GoodsRecord>& Goods() const { return m_result; }
    int Changes() const { return m_changes; }

    // "添加&S" (or "修改&S" while a row is being edited): false when the inputs were refused.
    bool AddOrModify();
    // "删除" of the row being edited.
    void DeleteRow();
    // "刷新原值": back to the lines the dialog was opened with.
    void Reload();
    // Makes row `row` the one being edited.
    void EditRow(int row);
    void accept() override;

private:
    void Fill();
    void ClearInputs();

    const std::vector<GoodsRecord> m_original;
    std::vector<GoodsRecord> m_rows; // what the list shows, with provisional line ids
    std::vector<GoodsRecord> m_result;
    int m_shipmentId;
    bool m_serverMode;
    CGoodsFile& m_file;
    std::mutex& m_storeLock;
    Prompt& m_prompt;
    int m_changes = 0;
    int m_editing = -1;

    QLineEdit* m_description;
    QLineEdit* m_alias;
    QLineEdit* m_codeA;
    QLineEdit* m_codeB;
    QLineEdit* m_codeC;
    QLineEdit* m_duty;
    QLineEdit* m_rate;
    QLineEdit* m_quantity;
    QLineEdit* m_price;
    QPushButton* m_add;
    QPushButton* m_delete;
    QTreeWidget* m_list;
    CGoodsPopup* m_popup;
};

// Opens the dialog; true when it was confirmed, `goods` then holds the new lines.
bool EditGoods(std::vector<GoodsRecord>& goods, int shipmentId, bool serverMode, CGoodsFile& file,
               std::mutex& storeLock, const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent);

} // namespace orvik
