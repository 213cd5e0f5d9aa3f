#pragma once
// Shipments as an office with a big backlog keeps them: each with one goods
// line and one piece, written straight into the three record files under the
// store lock (the page is refilled after). Used by the page tests and the
// window benchmark.

#include <string>
#include <vector>

#include "app/ClientContext.h"
#include "platform/CodePage.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"

namespace orvik::test {

// Appends `count` shipments numbered prefix + (first + i); every
// `unknownKindEvery`-th (0: none) names a kind the base data lacks. Their ids.
inline std::vector<int> StoreBacklog(ClientContext& context, int count, int unknownKindEvery = 0,
                                     const std::string& prefix = "BIG", int first = 100000) {
    std::vector<int> ids;
    std::lock_guard lock(context.StoreMutex());
    CRecordFile* files[] = {&context.Shipments(), &context.Goods(), &context.Pieces()};
    for (CRecordFile* f : files)
        f->SetSyncDeferred(true);
    for (int i = 0; i < count; ++i) {
        ShipmentRecord s{};
        s.ddate = {2025, 2, 14};
        s.nitemtype = 1;
        s.npayway = 1;
        s.iitem = 1;
        s.fweight = 1.5;
        const bool unknown = unknownKindEvery > 0 && i % unknownKindEvery == unknownKindEvery - 1;
        SetFieldText(s.czefkind, CodePage::Utf8ToGbk(unknown ? "无此类别" : "国际快递"));
        SetFieldText(s.cdes, CodePage::Utf8ToGbk("北京"));
        SetFieldText(s.cnum, prefix + std::to_string(first + i));
        SetFieldText(s.crname, CodePage::Utf8ToGbk("王五"));
        SetFieldText(s.crphone, "13800138000");
        SetFieldText(s.craddr, CodePage::Utf8ToGbk("朝阳路八号"));
        SetFieldText(s.cgoods, "BOOKS");
        context.Shipments().Append(&s);
        GoodsRecord g{};
        g.ownerId = s.iid;
        SetFieldText(g.cgoods, "BOOKS");
        g.iquantity = 2;
        context.Goods().Append(&g);
        PieceRecord p{};
        p.ownerId = s.iid;
        p.iweight = 1500;
        context.Pieces().Append(&p);
        ids.push_back(s.iid);
    }
    for (CRecordFile* f : files)
        f->SetSyncDeferred(false);
    return ids;
}

} // namespace orvik::test
