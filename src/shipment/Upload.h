#pragma once
// Shipments to the server as pre-entries (or, for member type 1, as shipment
// records): the add and modify calls with their embedded line statements, the
// transfer job's envelope builder, what an accepted upload does to the local
// files, and the fetch, change and deletion of uploaded pre-entries.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Prompt.h"
#include "server/BaseData.h"
#include "server/Http.h"
#include "server/LoginState.h"
#include "server/TransferJob.h"
#include "shipment/ShipmentRecords.h"
#include "shipment/WaybillService.h"
#include "storage/RecordFiles.h"
#include "storage/RemovalJournal.h"

namespace orvik {

// Everything the builders read from the run.
struct UploadSource {
    const LoginState& login;
    const ServerAddress& server;
    const CBaseData& baseData;
    CShipmentFile& shipments;
    CGoodsFile& goods;
    CPieceFile& pieces;
    std::mutex& storeLock;
    WaybillNumbering numbering; // completes a placeholder number before it is sent
    // Where accepted shipments wait for the batch's compaction (shared by the
    // page and the job's builder); without one they leave the files at once.
    std::shared_ptr<CRemovalJournal> journal = {};
};

// The journal beside the source's shipment file, opened; null when it cannot be.
std::shared_ptr<CRemovalJournal> OpenRemovalJournal(const CShipmentFile& shipments);

// Reply buffers of the exchanges made on the user-interface thread.
inline constexpr int kModifyReplySize = 4096;
inline constexpr int kDeleteReplySize = 4096;
inline constexpr int kFetchReplySize = 128000;

// The DATA text ("{?=CALL orvik.dbo.<procedure>(...)}") of the add call for a
// shipment and its lines: the pre-entry procedure, or the shipment record one
// for member type 1. Every single quote in the lines' texts is replaced by a
// back quote in the given vectors. Empty when the destination is empty or the
// express kind is not in the base data.
std::optional<std::string> BuildAddCall(const LoginState& login, const CBaseData& baseData,
                                        const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                                        std::vector<PieceRecord>& pieces);
// The modify call of an uploaded pre-entry: its server id first, the transfer
// number as it is (no fall-back to the waybill number) and line statements that
// name the pre-entry. Empty for the same reasons as the add call.
std::optional<std::string> BuildModifyCall(int serverId, const LoginState& login, const CBaseData& baseData,
                                           const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                                           std::vector<PieceRecord>& pieces);

// The operation 0 envelope of the transfer job for local shipment `iid`, built
// under the store lock: the placeholder in its waybill number is completed in
// the stored record and the back quotes are written into its stored lines, so
// what was sent is what stays. False (envelope empty) when the shipment is
// missing, has no destination or an unknown express kind, or when the envelope
// with its terminator would not fit the job's 64,000-byte buffer.
bool BuildUploadEnvelope(UploadSource& source, int iid, std::string& envelope);
// The job's builder for kind 0; `source` must outlive the job.
CTransferJob::Builder MakeUploadBuilder(UploadSource& source);

// The status text of a refused upload (result 0 or below; -1 also stands for
// a shipment the job could not build): "通讯错%d" below -8, "数据检查" -3,
// "单号重复" -2, "数据错误" -1, "未知错误" 0 and -4 to -8. Empty above 0.
std::u16string UploadResultText(int result);

// An accepted shipment leaves the three files, under the store lock, by its id
// (whether or not a list row still shows it). True when it was there.
// With `batch` and a journal, the id is written to the journal (through to the
// disk) and the files are left alone until EndRemovalBatch compacts them once
// for the whole batch: k removals from N records cost one pass over the files,
// not k moves of the later records. A shipment in the journal is never sent
// again, and the next start removes it if the program dies first.
bool RemoveAcceptedShipment(UploadSource& source, int iid, bool batch = false);
// Compacts the batch's removals out of the files and writes them through; with
// `inBackground` the write-through waits for the disk on the journal's writer
// thread, so that the caller (the user-interface thread) is not held up.
void EndRemovalBatch(UploadSource& source, bool inBackground = false);
// Accepted in this batch and still waiting for the compaction.
bool IsRemovalPending(UploadSource& source, int iid);

struct FetchedShipment {
    ShipmentRecord record{};
    std::vector<GoodsRecord> goods;
    std::vector<PieceRecord> pieces;
};

// Operation 11 for pre-entry `id`. `what`: the ones digit asks for the goods
// lines, the tens digit for the piece lines (11 for both). Failures are shown
// through `prompt`; returns the id, or -1. The express kind stays the server's
// code; texts are cut at a character boundary to fit their fields.
int FetchUploaded(const LoginState& login, const ServerAddress& server, int id, FetchedShipment& out, int what,
                  Prompt& prompt);
// Its two halves, for a caller that runs the exchange elsewhere (a reply
// buffer of kFetchReplySize): the envelope, and the reading of the result and
// the NUL-terminated reply.
std::string FetchUploadedEnvelope(const LoginState& login, int id);
int ReadFetchedUploaded(int result, char* reply, int id, FetchedShipment& out, int what, Prompt& prompt);

// The server-mode save of the entry panel. True when the server took the
// change; on false the panel keeps its input (the reason was shown).
bool ModifyUploaded(const LoginState& login, const ServerAddress& server, const CBaseData& baseData, int serverId,
                    const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                    std::vector<PieceRecord>& pieces, Prompt& prompt);
// Its two halves: the envelope (nothing when it cannot be sent, the reason
// shown), and the reading of the result and the NUL-terminated reply (a
// buffer of kModifyReplySize).
std::optional<std::string> ModifyUploadedEnvelope(const LoginState& login, const CBaseData& baseData, int serverId,
                                                  const ShipmentRecord& shipment, std::vector<GoodsRecord>& goods,
                                                  std::vector<PieceRecord>& pieces, Prompt& prompt);
bool ReadModifyUploadedReply(int result, const char* reply, Prompt& prompt);

// Deletes uploaded pre-entry `id`; nothing for an id of 0 or below. True when
// the server deleted it.
bool DeleteUploaded(const LoginState& login, const ServerAddress& server, int id, Prompt& prompt);
// Its two halves, for a caller that runs the exchange elsewhere: the envelope,
// and the reading of the exchange's result and reply (a failure shown through
// `prompt`; true when the server deleted).
std::string DeleteUploadedEnvelope(const LoginState& login, int id);
bool ReadDeleteUploadedReply(int result, std::string_view reply, Prompt& prompt);

} // namespace orvik
