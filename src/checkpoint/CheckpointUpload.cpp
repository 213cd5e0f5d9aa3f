/*
 * Turns one checkpoint scan into the text sent to the server: a stored-procedure call that
 * Envelope wraps together with the login and the scan's id. The callback from
 * MakeCheckpointBuilder goes through BuildCheckpointEnvelope, which finds the scan under the store
 * lock and lets CheckpointEnvelope write the call. The scan's language picks both the procedure
 * and the texts passed to it, so the two choices must stay in step.
 */
#include "checkpoint/CheckpointUpload.h"

#include <mutex>
#include <string_view>

#include "server/Envelope.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

constexpr int kTransactionVersion = 1;
constexpr int kScanOperation = 4;
// Sent as it is; what it means is the server's business.
constexpr std::string_view kFixedParameter = "*A\aB\aC\aD\a";

// 1 is English, 2 bilingual, and any other value gets the Chinese procedure; CheckpointEnvelope
// tests the same numbers.
std::string_view ProcedureOf(int language) {
    switch (language) {
    case 1: return "en_scan_add";
    case 2: return "scan_all";
    default: return "scan_add";
    }
}

template <std::size_t N>
std::string Escaped(const char (&field)[N]) {
    return EscapeSqlText(FieldText(field));
}

} // namespace

std::string CheckpointEnvelope(const LoginState& login, const CheckpointRecord& record) {
    const int language = record.language;
    std::string data;
    data.reserve(2400);
    data += "{?=CALL orvik.dbo.cp_check_detail_";
    data += ProcedureOf(language);
    data += "_ec(?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,'";
    data += Escaped(record.waybill);
    data += "','";
    data += EscapeSqlText(login.checkpointStation);
    data += "','";
    data += Escaped(record.nextStation);
    data += "',";
    data += std::to_string(static_cast<int>(record.kind));
    data += ",'";
    data += Escaped(record.businessTime);
    data += "','";
    data += Escaped(record.timeText);
    data += "','";
    // Language 0 passes the two Chinese texts, 1 the two English ones, 2 all four with Chinese
    // first. Each block ends with an open quote, so a skipped one leaves the list well formed.
    if (language != 1) {
        data += Escaped(record.placeCn);
        data += "','";
        data += Escaped(record.infoCn);
        data += "','";
    }
    if (language == 1 || language == 2) {
        data += Escaped(record.placeEn);
        data += "','";
        data += Escaped(record.infoEn);
        data += "','";
    }
    data += kFixedParameter;
    data += "','";
    data += Escaped(record.signer);
    data += "',";
    data += std::to_string(static_cast<int>(record.flightPosition));
    data += ',';
    data += std::to_string(static_cast<int>(record.exceptionState));
    data += ")}";
    return Envelope(login, kTransactionVersion, kScanOperation, record.id, 1, data);
}

bool BuildCheckpointEnvelope(CheckpointStore& store, const LoginState& login, int id, std::string& envelope) {
    envelope.clear();
    // Held to the end, because `record` points into the file that another thread may change.
    std::lock_guard lock(store.Lock());
    // Accepted already and waiting for the compaction: as good as gone.
    const CheckpointRecord* record = store.IsAccepted(id) ? nullptr : store.File().RecordById(id);
    if (record == nullptr)
        return false;
    envelope = CheckpointEnvelope(login, *record);
    // A call of kEnvelopeSize bytes or more is reported as false too.
    return envelope.size() < CTransferJob::kEnvelopeSize;
}

CTransferJob::Builder MakeCheckpointBuilder(CheckpointStore& store, const LoginState& login) {
    return [&store, &login](CTransferJob&, int id, std::string& envelope) {
        return BuildCheckpointEnvelope(store, login, id, envelope);
    };
}

} // namespace orvik
