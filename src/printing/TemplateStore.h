#pragma once
// The program's current print templates: one slot per kind, the label sheet
// layout of the label slot, the invoice layout of the invoice slot, and the
// waybill templates the express kinds name.
// A slot changes by a swap under the store's own lock; readers take a shared
// pointer and keep it for the whole of a fill, so a template replaced
// meanwhile lives on until that fill lets it go.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printing/InvoiceLayout.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"

namespace orvik {

class CBaseData;

// The names loaded at start: "默认形式发票", "默认面单", "默认标签".
std::u16string_view DefaultTemplateName(TemplateKind kind);

class CTemplateStore {
public:
    using SlotChanged = std::function<void(TemplateKind, const std::shared_ptr<const CPrintTemplate>&)>;

    explicit CTemplateStore(std::filesystem::path programFolder = {});
    void SetProgramFolder(std::filesystem::path programFolder);
    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }

    std::shared_ptr<const CPrintTemplate> Current(TemplateKind kind) const;
    // The layout of the current label template (unbound when there is none).
    std::shared_ptr<const CLabelSheetLayout> LabelLayout() const;
    // The layout of the current invoice template (not usable when there is none).
    std::shared_ptr<const CInvoiceLayout> InvoiceLayout() const;

    // Empties the slots and loads the three default names; a name that does
    // not load leaves its slot empty.
    void LoadDefaultTemplates();
    // Loads `name` for `kind` and, when it loads, makes it current (the label
    // layout follows). False, keeping the current one, when it does not load.
    bool Choose(TemplateKind kind, const std::u16string& name);
    // Makes `loaded` current (null empties the slot).
    void SetCurrent(TemplateKind kind, std::shared_ptr<const CPrintTemplate> loaded);

    // Told on the thread that changed a slot, after the change.
    void AddSlotChangedListener(SlotChanged listener);

    // The waybill templates the express kinds name (zefkind.txt): reloaded
    // from `baseData` after every base data load; names that do not load are
    // dropped.
    void LoadKindTemplates(const CBaseData& baseData);
    // By kind name (GBK); null when the kind names none or it did not load.
    std::shared_ptr<const CPrintTemplate> KindTemplate(const std::string& kindName) const;

    // The templates of a kind on disk, for the choice.
    std::vector<std::u16string> List(TemplateKind kind) const;

private:
    std::filesystem::path m_programFolder;
    mutable std::mutex m_lock;
    std::array<std::shared_ptr<const CPrintTemplate>, kTemplateKindCount> m_slots;
    std::shared_ptr<const CLabelSheetLayout> m_layout = std::make_shared<CLabelSheetLayout>();
    std::shared_ptr<const CInvoiceLayout> m_invoiceLayout = std::make_shared<CInvoiceLayout>();
    std::map<std::string, std::shared_ptr<const CPrintTemplate>> m_kindTemplates;
    std::vector<SlotChanged> m_listeners;
};

} // namespace orvik
