#pragma once
// Who is logged in, and the account settings the login reply handed over.
// All empty until a login succeeds; there is no logout.

#include <cstdint>
#include <string>

namespace orvik {

struct LoginState {
    std::string siteId = "halbo"; // w of the login and the base data; <WCID> of every envelope
    std::string account;          // GBK, up to 30 bytes
    std::string password;         // memory only: refills the dialog; never written anywhere
    int workPeriod = 0;           // <RAND> of every envelope; above 0 means logged in
    int clientNumber = 0;
    int memberType = 0;
    bool pictures = false;        // record queries join the record pictures
    bool serverNumbering = false; // waybill numbers may be asked of the server
    std::string waybillCode;      // up to 3 characters
    bool defaultsPresent = false;
    std::string checkpointStation; // GBK, up to 15 bytes
    std::string defaultNextStation;
    std::string defaultLocation;
    std::string defaultInformation;
    std::string defaultLocationEn;
    std::string defaultInformationEn;
    std::uint32_t localeId = 2052; // <LCID> of every envelope

    bool IsLoggedIn() const { return workPeriod > 0; }
};

} // namespace orvik
