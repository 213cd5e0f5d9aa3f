#pragma once
// One address book entry as it stands in DATA/rsdata.dat (980 bytes, packed,
// texts zero-terminated GBK).

#include <cstddef>
#include <cstdint>

#include "storage/RecordFiles.h"

namespace orvik {

#pragma pack(push, 1)
struct AddressRecord {
    std::int32_t id;
    char code[32]; // lower case, unique
    char name[32]; // unique
    char company[128];
    char address[128];
    char phone[64]; // unique (an empty phone counts)
    char postcode[16];
    char country[64];
    char province[32];
    char city[64];
    char email[64];
    char sms[24];
    char remark[256];
    std::uint8_t reserved[72];
};
#pragma pack(pop)

static_assert(sizeof(AddressRecord) == recordlayout::kAddressSize);
ORVIK_AT(AddressRecord, id, 0);
ORVIK_AT(AddressRecord, code, recordlayout::kAddressCodeOffset);
ORVIK_AT(AddressRecord, name, recordlayout::kAddressNameOffset);
ORVIK_AT(AddressRecord, company, 68);
ORVIK_AT(AddressRecord, address, 196);
ORVIK_AT(AddressRecord, phone, recordlayout::kAddressPhoneOffset);
ORVIK_AT(AddressRecord, postcode, 388);
ORVIK_AT(AddressRecord, country, 404);
ORVIK_AT(AddressRecord, province, 468);
ORVIK_AT(AddressRecord, city, 500);
ORVIK_AT(AddressRecord, email, 564);
ORVIK_AT(AddressRecord, sms, 628);
ORVIK_AT(AddressRecord, remark, 652);
ORVIK_AT(AddressRecord, reserved, 908);

} // namespace orvik
