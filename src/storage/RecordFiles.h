#pragma once
// The record files of the program, one class per file. The record layouts
// themselves belong to the subsystems that fill them (shipment, address book,
// checkpoint); this layer knows only the sizes and the offsets of the fields
// it searches, and the layouts assert that they agree.

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "storage/RecordFile.h"

namespace orvik {

struct ShipmentRecord;
struct GoodsRecord;
struct PieceRecord;
struct CheckpointRecord;

namespace recordlayout {
inline constexpr int kAddressSize = 980;
inline constexpr int kShipmentSize = 4000;
inline constexpr int kGoodsSize = 372;
inline constexpr int kPieceSize = 465;
inline constexpr int kCheckpointSize = 936;

inline constexpr int kShipmentWaybillOffset = 224;     // cnum
inline constexpr int kShipmentWaybillSize = 32;
inline constexpr int kShipmentNewWaybillOffset = 2636; // cno, the relabel number
inline constexpr int kShipmentNewWaybillSize = 32;
inline constexpr int kCheckpointWaybillOffset = 8;
inline constexpr int kCheckpointWaybillSize = 32;
inline constexpr int kLineOwnerOffset = 4;             // goods and piece lines

inline constexpr int kAddressCodeOffset = 4;
inline constexpr int kAddressCodeSize = 32;
inline constexpr int kAddressNameOffset = 36;
inline constexpr int kAddressNameSize = 32;
inline constexpr int kAddressPhoneOffset = 324;
inline constexpr int kAddressPhoneSize = 64;
} // namespace recordlayout

// Pins a field of a packed record layout to its byte offset in the file.
#define ORVIK_AT(T, field, offset) static_assert(offsetof(T, field) == (offset), #T "." #field)

class CShipmentFile : public CRecordFile {
public:
    ~CShipmentFile() override = default;
    int Open(const std::filesystem::path& path) { return OpenCounted(path, recordlayout::kShipmentSize); }

    // The newest shipment whose waybill number equals `text`, else null.
    ShipmentRecord* FindByWaybill(const char* text) const;
    // The newest shipment whose relabel number equals `text`, else null.
    ShipmentRecord* FindByNewWaybill(const char* text) const;
    ShipmentRecord* RecordAt(int index) const { return At<ShipmentRecord>(index); }
    ShipmentRecord* RecordById(int id) const { return reinterpret_cast<ShipmentRecord*>(GetById(id)); }
};

// Goods lines of shipments.
class CGoodsFile : public CRecordFile {
public:
    ~CGoodsFile() override = default;
    int Open(const std::filesystem::path& path) { return OpenCounted(path, recordlayout::kGoodsSize); }
    using CRecordFile::IndexOfOwner;
    using CRecordFile::RemoveByOwner;
    template <class Line>
        requires std::same_as<Line, GoodsRecord>
    int CopyByOwner(std::vector<Line>& lines, int shipmentId) const {
        return CRecordFile::CopyByOwner(lines, shipmentId);
    }
    GoodsRecord* RecordAt(int index) const { return At<GoodsRecord>(index); }
};

// Piece (weighing) lines of shipments.
class CPieceFile : public CRecordFile {
public:
    ~CPieceFile() override = default;
    int Open(const std::filesystem::path& path) { return OpenCounted(path, recordlayout::kPieceSize); }
    using CRecordFile::IndexOfOwner;
    using CRecordFile::RemoveByOwner;
    template <class Line>
        requires std::same_as<Line, PieceRecord>
    int CopyByOwner(std::vector<Line>& lines, int shipmentId) const {
        return CRecordFile::CopyByOwner(lines, shipmentId);
    }
    PieceRecord* RecordAt(int index) const { return At<PieceRecord>(index); }
};

class CCheckpointFile : public CRecordFile {
public:
    ~CCheckpointFile() override = default;
    int Open(const std::filesystem::path& path) { return OpenCounted(path, recordlayout::kCheckpointSize); }

    // The newest checkpoint record whose waybill number equals `text`, else null.
    CheckpointRecord* FindByWaybill(const char* text) const;
    CheckpointRecord* RecordAt(int index) const { return At<CheckpointRecord>(index); }
    CheckpointRecord* RecordById(int id) const { return reinterpret_cast<CheckpointRecord*>(GetById(id)); }
};

} // namespace orvik
