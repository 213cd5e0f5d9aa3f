#pragma once
// The shared state of one program run, owned by the application object and
// handed to the logic that needs it. No Qt here: a test builds a context on a
// temporary folder.

#include <array>
#include <memory>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "app/Settings.h"
#include "common/Worker.h"
#include "server/BaseData.h"
#include "server/Http.h"
#include "server/LinkSettings.h"
#include "server/LoginState.h"
#include "server/TransferJob.h"
#include "server/WebClient.h"
#include "printing/TemplateStore.h"
#include "shipment/GoodsDictionary.h"
#include "storage/AddressFile.h"
#include "storage/RecordFiles.h"

namespace orvik {

// The record files, in the order the program opens them.
enum class RecordFileId { Address = 0, Shipment, Goods, Piece, Checkpoint };

struct RecordFileEntry {
    RecordFileId id;
    std::string_view relativePath; // below the program folder
};

inline constexpr std::array<RecordFileEntry, 5> kRecordFiles = {{
    {RecordFileId::Address, "DATA/rsdata.dat"},
    {RecordFileId::Shipment, "DATA/recinput.dat"},
    {RecordFileId::Goods, "DATA/recgoods.dat"},
    {RecordFileId::Piece, "DATA/recweight.dat"},
    {RecordFileId::Checkpoint, "DATA/reccheck.dat"},
}};

class ClientContext {
public:
    // `programFolder` holds DATA, DATA_SYS, DATA_TEMP and DATA_MODEL.
    explicit ClientContext(std::filesystem::path programFolder);
    ~ClientContext();
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }
    std::filesystem::path PathOf(RecordFileId id) const;

    // Opens the five record files in order and stops at the first that fails
    // (its GetError() tells why); empty when all are open. The DATA folder
    // must exist. A second running copy of the program fails at the address file.
    std::optional<RecordFileId> OpenRecordFiles();
    void CloseRecordFiles();
    // Writes every record file's changes to the disk.
    void FlushRecordFiles();

    CAddressFile& Addresses() { return m_addressFile; }
    CShipmentFile& Shipments() { return m_shipmentFile; }
    CGoodsFile& Goods() { return m_goodsFile; }
    CPieceFile& Pieces() { return m_pieceFile; }
    CCheckpointFile& Checkpoints() { return m_checkpointFile; }
    CRecordFile& File(RecordFileId id);

    // The store lock: held around every change of a record file, on every
    // thread, and by the upload builders for the whole of one record. It is
    // held from construction until start-up has opened and loaded everything
    // (OpenStore), so that no worker can touch a file before then.
    using StoreGuard = std::unique_lock<std::mutex>;
    [[nodiscard]] StoreGuard LockStore() { return StoreGuard(m_storeLock); }
    // The lock itself, for logic that takes it around each of its own changes.
    std::mutex& StoreMutex() { return m_storeLock; }
    // Called once, on the thread that constructed the context.
    void OpenStore();
    bool IsStoreOpen() const { return m_storeOpen; }

    LoginState& Login() { return m_login; }
    const LoginState& Login() const { return m_login; }
    ProgramSettings& Program() { return m_programSettings; }
    ScaleSettings& Scale() { return m_scaleSettings; }

    // Folders of this run's temporary files (month and day of the start date).
    std::filesystem::path monthFolder;
    std::filesystem::path dayFolder;
    // The start date and the two days before it, "%Y.%m.%d", offered as business dates.
    std::array<std::string, 3> businessDates;
    int screenWidth = 0;
    int screenHeight = 0;
    // The network buffer and the one request record of the web client working on it.
    std::vector<char> networkBuffer;
    CWebRequest webRequest;
    // Where the server is: the configured host, a redirect's host and the port.
    ServerAddress server;
    // orvik.ini: host, port, site, the login's fixed word, the base data mask.
    LinkSettings link;
    // Applies the link settings to the server address and the login state.
    void ApplyLinkSettings(const LinkSettings& settings);
    // Express kinds and destinations, from DATA_SYS/0.dat.
    CBaseData baseData;
    // Reloads the base data from its file, and the waybill templates its
    // express kinds name.
    void LoadBaseData();
    // The current print templates, the label layout and the kinds' templates.
    CTemplateStore templates;
    // DATA_SYS/orvik7_0.dat, loaded at start.
    CGoodsDictionary goodsDictionary;
    // The one transfer job of the run, made on first use.
    CTransferJob& TransferJob();
    // Every kind of work running beside the window: what leaving waits for.
    CWorkBoard work;
    // The server's base address: the company website the menu opens.
    std::string serverBaseUrl = "http://127.0.0.1/";

private:
    std::filesystem::path m_programFolder;
    CAddressFile m_addressFile;
    CShipmentFile m_shipmentFile;
    CGoodsFile m_goodsFile;
    CPieceFile m_pieceFile;
    CCheckpointFile m_checkpointFile;
    std::mutex m_storeLock;
    bool m_storeOpen = false;
    std::unique_ptr<CTransferJob> m_transferJob;
    CWorkBoard::Registration m_transferWork;
    LoginState m_login;
    ProgramSettings m_programSettings{};
    ScaleSettings m_scaleSettings = DefaultScaleSettings();
};

} // namespace orvik
