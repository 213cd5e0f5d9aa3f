#pragma once
// One checkpoint scan as it stands in DATA/reccheck.dat (936 bytes, packed,
// texts zero-terminated GBK).

#include <cstddef>
#include <cstdint>

#include "storage/RecordFiles.h"

namespace orvik {

#pragma pack(push, 1)
struct CheckpointRecord {
    std::int32_t id;
    std::uint8_t language;       // 0 Chinese, 1 English, 2 bilingual
    std::uint8_t kind;           // 0 到站, 1 出站, 2 派送, 3 签收, 4 异常
    std::uint8_t flightPosition; // 1 before the flight, 51 after it
    std::uint8_t exceptionState; // shipment state 4-10 for an exception, else 0
    char waybill[32];            // upper case
    char nextStation[16];
    char timeText[32];           // the time as typed
    char placeCn[128];
    char infoCn[256];
    char placeEn[128];
    char infoEn[256];
    std::uint8_t unused[32];
    char signer[16];             // signer (signed) or courier (out for delivery)
    char businessTime[32];       // "%d.%02d.%02d %02d:%02d:%02d"
};
#pragma pack(pop)

static_assert(sizeof(CheckpointRecord) == recordlayout::kCheckpointSize);
ORVIK_AT(CheckpointRecord, id, 0);
ORVIK_AT(CheckpointRecord, language, 4);
ORVIK_AT(CheckpointRecord, kind, 5);
ORVIK_AT(CheckpointRecord, flightPosition, 6);
ORVIK_AT(CheckpointRecord, exceptionState, 7);
ORVIK_AT(CheckpointRecord, waybill, recordlayout::kCheckpointWaybillOffset);
ORVIK_AT(CheckpointRecord, nextStation, 40);
ORVIK_AT(CheckpointRecord, timeText, 56);
ORVIK_AT(CheckpointRecord, placeCn, 88);
ORVIK_AT(CheckpointRecord, infoCn, 216);
ORVIK_AT(CheckpointRecord, placeEn, 472);
ORVIK_AT(CheckpointRecord, infoEn, 600);
ORVIK_AT(CheckpointRecord, unused, 856);
ORVIK_AT(CheckpointRecord, signer, 888);
ORVIK_AT(CheckpointRecord, businessTime, 904);

} // namespace orvik
