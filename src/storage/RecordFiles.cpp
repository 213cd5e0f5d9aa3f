/*
 * Finds shipments and checkpoints by number: each method passes its field's offset and size to
 * FindLastByText, which scans from the last record backwards, so a repeated number yields the
 * newest record.
 */
#include "storage/RecordFiles.h"

namespace orvik {

using namespace recordlayout;

ShipmentRecord* CShipmentFile::FindByWaybill(const char* text) const {
    return reinterpret_cast<ShipmentRecord*>(FindLastByText(kShipmentWaybillOffset, kShipmentWaybillSize, text));
}

ShipmentRecord* CShipmentFile::FindByNewWaybill(const char* text) const {
    return reinterpret_cast<ShipmentRecord*>(FindLastByText(kShipmentNewWaybillOffset, kShipmentNewWaybillSize, text));
}

CheckpointRecord* CCheckpointFile::FindByWaybill(const char* text) const {
    return reinterpret_cast<CheckpointRecord*>(FindLastByText(kCheckpointWaybillOffset, kCheckpointWaybillSize, text));
}

} // namespace orvik
