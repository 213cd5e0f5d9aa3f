/*
 * Describes the stored bytes of three record types, so that a record in memory and its bytes in
 * the file are the same thing. Goods and piece lines point back to their shipment by ownerId,
 * which holds its iid. The shipment also carries values derived from its lines, such as the line
 * counts and clwh, which DeriveShipmentFields fills in again. Sizes and offsets are checked at
 * compile time, so a field that is moved, widened or inserted stops the build instead of
 * misreading stored data.
 */
#pragma once
// Byte layouts of a shipment and its goods and piece lines, as they stand in
// DATA/recinput.dat, DATA/recgoods.dat and DATA/recweight.dat. Packed, little-
// endian, texts zero-terminated GBK in fixed fields; existing files must stay
// readable, so every offset is pinned below.

#include <cstddef>
#include <cstdint>

#include "storage/RecordFiles.h"

namespace orvik {

#pragma pack(push, 1)

// Four bytes in all; the year is the full number, not a count from some base year, and is printed
// as it stands.
struct RecordDate {
    std::uint16_t year;
    std::uint8_t month; // 1-12
    std::uint8_t day;   // 1-31
};

// The numbers in the reserved names are their byte offsets: 11, 3736 and 3742. New fields can only
// come out of such space, with the remaining bytes kept so that everything after them stays in
// place.
struct ShipmentRecord {
    std::int32_t iid;
    RecordDate ddate;
    // This and npayway serve as indexes into name tables when the list is drawn; a value outside
    // the table shows as blank.
    std::uint8_t nitemtype; // 0 文件, 1 包裹, 2 防水袋
    std::uint8_t nlanguage; // 0 大陆, 1 华语, 2 外语
    std::uint8_t npayway;   // 0 月结, 1 现付, 2 到付
    std::uint8_t reserved11;
    std::int32_t iquantity;
    std::int32_t igprice; // hundredths
    std::int32_t idvalue; // hundredths
    std::int32_t iivalue; // hundredths
    // Also limits how many piece weights DeriveShipmentFields adds up when there are two or more
    // pieces.
    std::int32_t iitem;   // pieces, at least 1
    double fweight;       // kilograms
    // The fee in whole units, unlike the integer amounts above, which are in hundredths.
    double famount;
    double fsettle; // collect shipments only
    // Derived: the weight from the piece lines in kilograms, or a copy of fweight when they give
    // none.
    double fweighed;
    double fgoodst;
    // The collect check keeps this no larger than fgoodst.
    double fgoodsc;
    // Fifteen bytes of text and the terminator; ChangeShipmentKind refuses longer names.
    char czefkind[16];
    char caddrfrom[64];
    char cdes[64];
    char cnum[32];
    char crno[32];
    char cdepart[32];
    char csname[32];
    char csunit[128];
    char csaddr[128];
    char csphone[64];
    char cspost[16];
    char cscountry[64];
    char csprovince[32];
    char cscity[64];
    char csemail[64];
    char cssms[24];
    char crname[64];
    char crunit[256];
    char craddr[256];
    char crphone[64];
    char crpost[16];
    char crcountry[128];
    char crprovince[64];
    char crcity[128];
    char cremail[64];
    char crsms[24];
    char cmark[16];
    char cmemo[256];
    // Length*width*height of a single piece and the rule letter. Four digits per size make 14
    // characters, and with the letter and the terminator the 16 bytes are exactly full.
    char clwh[16];
    char cgoods[256];
    char cpack[16];
    char ctransnote[64];
    char cmoney[4];
    char cpaydir[4];
    char corigin[4];
    char cno[32];
    char ccno[32];
    char creserve[32];
    char cspare[16];
    char cby1[64];
    char cby2[64];
    char cby3[64];
    char cby4[64];
    char cby5[256];
    std::int32_t ireserve;
    char cgoodsa[256];
    char cgcodea[64];
    char cgcodeb[64];
    char cgcodec[64];
    double fgcustom;
    double fgcrate;
    // This and npiecelines repeat how many lines the other two files hold for the shipment, so
    // they need refreshing whenever lines are added or removed.
    std::int32_t ngoodslines;
    std::int32_t npiecelines;
    std::uint8_t reserved3736[4];
    std::uint8_t bhighlight;
    // Marked when 1; the list's filter and its tick both compare with 1 exactly.
    std::uint8_t bmark;
    std::uint8_t reserved3742[258];
};

// The goods text has 80 bytes here, 160 in a piece and 256 in the shipment, so a copy between them
// must be bounded by the target field.
struct GoodsRecord {
    // Given out when the line is appended, so replacing a shipment's lines gives them new ids.
    std::int32_t id;
    std::int32_t ownerId; // iid of the shipment
    char cgoods[80];
    std::int32_t iquantity;
    double fprice;
    char cgoodsa[64];
    char cgcodea[64];
    char cgcodeb[64];
    char cgcodec[64];
    double fgcustom;
    double fgcrate;
};

// The one-byte npercent puts the numbers after it on odd offsets. Read and write them through the
// packed struct or by copying bytes, not through an ordinary pointer, which would assume
// alignment.
struct PieceRecord {
    std::int32_t id;
    std::int32_t ownerId; // iid of the shipment
    std::int32_t ilong;   // centimetres
    std::int32_t iwidth;
    std::int32_t iheight;
    std::int32_t iweight;  // weighed, grams
    std::uint8_t npercent; // volumetric weighting, 0 = ignore volume, >= 100 = volume only
    std::int32_t iquantity;
    std::int32_t iprice; // hundredths
    char cgoods[160];
    char cgoodsa[64];
    char cgcodea[64];
    char cgcodeb[64];
    char cgcodec[64];
    double fgcustom;
    double fgcrate;
};

#pragma pack(pop)

// The offsets below stop at bmark, byte 3741; the size check also covers the reserved tail, 3742 +
// 258 = 4000 bytes.
static_assert(sizeof(ShipmentRecord) == recordlayout::kShipmentSize);
ORVIK_AT(ShipmentRecord, iid, 0);
ORVIK_AT(ShipmentRecord, ddate, 4);
ORVIK_AT(ShipmentRecord, nitemtype, 8);
ORVIK_AT(ShipmentRecord, nlanguage, 9);
ORVIK_AT(ShipmentRecord, npayway, 10);
ORVIK_AT(ShipmentRecord, iquantity, 12);
ORVIK_AT(ShipmentRecord, igprice, 16);
ORVIK_AT(ShipmentRecord, idvalue, 20);
ORVIK_AT(ShipmentRecord, iivalue, 24);
ORVIK_AT(ShipmentRecord, iitem, 28);
ORVIK_AT(ShipmentRecord, fweight, 32);
ORVIK_AT(ShipmentRecord, famount, 40);
ORVIK_AT(ShipmentRecord, fsettle, 48);
ORVIK_AT(ShipmentRecord, fweighed, 56);
ORVIK_AT(ShipmentRecord, fgoodst, 64);
ORVIK_AT(ShipmentRecord, fgoodsc, 72);
ORVIK_AT(ShipmentRecord, czefkind, 80);
ORVIK_AT(ShipmentRecord, caddrfrom, 96);
ORVIK_AT(ShipmentRecord, cdes, 160);
// This offset comes from recordlayout, not from a literal here, so the named constant and the
// struct cannot drift apart; the fields before it put it at 160 + 64 = 224.
ORVIK_AT(ShipmentRecord, cnum, recordlayout::kShipmentWaybillOffset);
ORVIK_AT(ShipmentRecord, crno, 256);
ORVIK_AT(ShipmentRecord, cdepart, 288);
ORVIK_AT(ShipmentRecord, csname, 320);
ORVIK_AT(ShipmentRecord, csunit, 352);
ORVIK_AT(ShipmentRecord, csaddr, 480);
ORVIK_AT(ShipmentRecord, csphone, 608);
ORVIK_AT(ShipmentRecord, cspost, 672);
ORVIK_AT(ShipmentRecord, cscountry, 688);
ORVIK_AT(ShipmentRecord, csprovince, 752);
ORVIK_AT(ShipmentRecord, cscity, 784);
ORVIK_AT(ShipmentRecord, csemail, 848);
ORVIK_AT(ShipmentRecord, cssms, 912);
ORVIK_AT(ShipmentRecord, crname, 936);
ORVIK_AT(ShipmentRecord, crunit, 1000);
ORVIK_AT(ShipmentRecord, craddr, 1256);
ORVIK_AT(ShipmentRecord, crphone, 1512);
ORVIK_AT(ShipmentRecord, crpost, 1576);
ORVIK_AT(ShipmentRecord, crcountry, 1592);
ORVIK_AT(ShipmentRecord, crprovince, 1720);
ORVIK_AT(ShipmentRecord, crcity, 1784);
ORVIK_AT(ShipmentRecord, cremail, 1912);
ORVIK_AT(ShipmentRecord, crsms, 1976);
ORVIK_AT(ShipmentRecord, cmark, 2000);
ORVIK_AT(ShipmentRecord, cmemo, 2016);
ORVIK_AT(ShipmentRecord, clwh, 2272);
ORVIK_AT(ShipmentRecord, cgoods, 2288);
ORVIK_AT(ShipmentRecord, cpack, 2544);
ORVIK_AT(ShipmentRecord, ctransnote, 2560);
ORVIK_AT(ShipmentRecord, cmoney, 2624);
ORVIK_AT(ShipmentRecord, cpaydir, 2628);
ORVIK_AT(ShipmentRecord, corigin, 2632);
ORVIK_AT(ShipmentRecord, cno, recordlayout::kShipmentNewWaybillOffset);
ORVIK_AT(ShipmentRecord, ccno, 2668);
ORVIK_AT(ShipmentRecord, creserve, 2700);
ORVIK_AT(ShipmentRecord, cspare, 2732);
ORVIK_AT(ShipmentRecord, cby1, 2748);
ORVIK_AT(ShipmentRecord, cby2, 2812);
ORVIK_AT(ShipmentRecord, cby3, 2876);
ORVIK_AT(ShipmentRecord, cby4, 2940);
ORVIK_AT(ShipmentRecord, cby5, 3004);
ORVIK_AT(ShipmentRecord, ireserve, 3260);
ORVIK_AT(ShipmentRecord, cgoodsa, 3264);
ORVIK_AT(ShipmentRecord, cgcodea, 3520);
ORVIK_AT(ShipmentRecord, cgcodeb, 3584);
ORVIK_AT(ShipmentRecord, cgcodec, 3648);
ORVIK_AT(ShipmentRecord, fgcustom, 3712);
ORVIK_AT(ShipmentRecord, fgcrate, 3720);
ORVIK_AT(ShipmentRecord, ngoodslines, 3728);
ORVIK_AT(ShipmentRecord, npiecelines, 3732);
ORVIK_AT(ShipmentRecord, bhighlight, 3740);
ORVIK_AT(ShipmentRecord, bmark, 3741);

static_assert(sizeof(GoodsRecord) == recordlayout::kGoodsSize);
ORVIK_AT(GoodsRecord, id, 0);
// Goods and piece lines share this one constant, so ownerId must stay at the same place in both.
ORVIK_AT(GoodsRecord, ownerId, recordlayout::kLineOwnerOffset);
ORVIK_AT(GoodsRecord, cgoods, 8);
ORVIK_AT(GoodsRecord, iquantity, 88);
ORVIK_AT(GoodsRecord, fprice, 92);
ORVIK_AT(GoodsRecord, cgoodsa, 100);
ORVIK_AT(GoodsRecord, cgcodea, 164);
ORVIK_AT(GoodsRecord, cgcodeb, 228);
ORVIK_AT(GoodsRecord, cgcodec, 292);
ORVIK_AT(GoodsRecord, fgcustom, 356);
ORVIK_AT(GoodsRecord, fgcrate, 364);

static_assert(sizeof(PieceRecord) == recordlayout::kPieceSize);
ORVIK_AT(PieceRecord, id, 0);
ORVIK_AT(PieceRecord, ownerId, recordlayout::kLineOwnerOffset);
ORVIK_AT(PieceRecord, ilong, 8);
ORVIK_AT(PieceRecord, iwidth, 12);
ORVIK_AT(PieceRecord, iheight, 16);
ORVIK_AT(PieceRecord, iweight, 20);
ORVIK_AT(PieceRecord, npercent, 24);
ORVIK_AT(PieceRecord, iquantity, 25);
ORVIK_AT(PieceRecord, iprice, 29);
ORVIK_AT(PieceRecord, cgoods, 33);
ORVIK_AT(PieceRecord, cgoodsa, 193);
ORVIK_AT(PieceRecord, cgcodea, 257);
ORVIK_AT(PieceRecord, cgcodeb, 321);
ORVIK_AT(PieceRecord, cgcodec, 385);
ORVIK_AT(PieceRecord, fgcustom, 449);
ORVIK_AT(PieceRecord, fgcrate, 457);

// The proforma invoice reads three 32-byte texts inside a piece's cgoods.
inline constexpr int kPieceReferenceOffset = 97;
// Counted from the start of the record, not of cgoods: the field begins at 33, so 129 is its byte
// 96 and 161 its byte 128. The last text ends at 193, where cgoodsa starts.
inline constexpr int kPieceInnerNumberOffset = 129;
inline constexpr int kPieceTransferNumberOffset = 161;

} // namespace orvik
