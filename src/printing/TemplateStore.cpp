/*
 * Holds the templates in use and swaps them while other threads may be reading. Choose and
 * LoadDefaultTemplates load from disk and hand the result to SetCurrent, which builds the matching
 * layout, swaps slot and layout under `m_lock` and then tells the listeners. Readers copy a shared
 * pointer under the same lock. Loading from disk happens outside the lock, so a slow load does not
 * hold the readers up.
 */
#include "printing/TemplateStore.h"

#include "printing/TemplateFiles.h"
#include "server/BaseData.h"
#include "platform/CodePage.h"

namespace orvik {

std::u16string_view DefaultTemplateName(TemplateKind kind) {
    switch (kind) {
    case TemplateKind::Invoice:
        return u"默认形式发票";
    case TemplateKind::Waybill:
        return u"默认面单";
    case TemplateKind::Label:
        return u"默认标签";
    }
    return {};
}

CTemplateStore::CTemplateStore(std::filesystem::path programFolder) : m_programFolder(std::move(programFolder)) {}

void CTemplateStore::SetProgramFolder(std::filesystem::path programFolder) {
    m_programFolder = std::move(programFolder);
}

// The number of the kind is the index of its slot. The result is null while the slot is empty, so
// callers have to test it.
std::shared_ptr<const CPrintTemplate> CTemplateStore::Current(TemplateKind kind) const {
    std::lock_guard lock(m_lock);
    return m_slots[static_cast<std::size_t>(kind)];
}

std::shared_ptr<const CLabelSheetLayout> CTemplateStore::LabelLayout() const {
    std::lock_guard lock(m_lock);
    return m_layout;
}

std::shared_ptr<const CInvoiceLayout> CTemplateStore::InvoiceLayout() const {
    std::lock_guard lock(m_lock);
    return m_invoiceLayout;
}

void CTemplateStore::SetCurrent(TemplateKind kind, std::shared_ptr<const CPrintTemplate> loaded) {
    std::vector<SlotChanged> listeners;
    {
        // A layout is built before the swap, out of everybody's view: a fill
        // sees either the old pair or the new one.
        std::shared_ptr<const CLabelSheetLayout> layout;
        std::shared_ptr<const CInvoiceLayout> invoiceLayout;
        // A waybill has no layout here: both pointers stay null and the swap leaves the stored
        // layouts alone. For the other two kinds a null `loaded` still yields a fresh layout,
        // which replaces the one bound to the previous template.
        if (kind == TemplateKind::Label) {
            auto fresh = std::make_shared<CLabelSheetLayout>();
            fresh->BindTemplate(loaded);
            layout = std::move(fresh);
        } else if (kind == TemplateKind::Invoice) {
            auto fresh = std::make_shared<CInvoiceLayout>();
            fresh->BindInvoiceLayout(loaded);
            invoiceLayout = std::move(fresh);
        }
        std::lock_guard lock(m_lock);
        m_slots[static_cast<std::size_t>(kind)] = loaded;
        if (layout)
            m_layout = std::move(layout);
        if (invoiceLayout)
            m_invoiceLayout = std::move(invoiceLayout);
        // The listeners are copied here and called after the lock is released: std::mutex is not
        // recursive, so a listener that calls Current or LabelLayout would otherwise block on its
        // own thread.
        listeners = m_listeners;
    }
    for (const SlotChanged& listener : listeners)
        listener(kind, loaded);
}

void CTemplateStore::LoadDefaultTemplates() {
    // Relies on the kinds being numbered from 0 without gaps. A load that gives null is passed on
    // as it is, which empties the slot.
    for (int k = 0; k < kTemplateKindCount; ++k) {
        auto kind = static_cast<TemplateKind>(k);
        SetCurrent(kind, LoadPrintTemplate(m_programFolder, kind, std::u16string(DefaultTemplateName(kind))));
    }
}

bool CTemplateStore::Choose(TemplateKind kind, const std::u16string& name) {
    if (name.empty())
        return false;
    std::shared_ptr<const CPrintTemplate> loaded = LoadPrintTemplate(m_programFolder, kind, name);
    if (!loaded)
        return false;
    SetCurrent(kind, std::move(loaded));
    return true;
}

void CTemplateStore::AddSlotChangedListener(SlotChanged listener) {
    std::lock_guard lock(m_lock);
    m_listeners.push_back(std::move(listener));
}

void CTemplateStore::LoadKindTemplates(const CBaseData& baseData) {
    std::map<std::string, std::shared_ptr<const CPrintTemplate>> loaded;
    for (std::size_t i = 0; i < baseData.KindCount(); ++i) {
        const ExpressKind* kind = baseData.GetKindAt(i);
        if (!kind || kind->templateName.empty())
            continue;
        auto waybill = LoadPrintTemplate(m_programFolder, TemplateKind::Waybill,
                                         CodePage::GbkToUtf16(kind->templateName));
        // When two kinds carry the same name, the later one that loads wins.
        if (waybill)
            loaded[kind->name] = std::move(waybill);
    }
    // The map is replaced as a whole, so kinds that have gone from the base data lose their
    // templates too.
    std::lock_guard lock(m_lock);
    m_kindTemplates = std::move(loaded);
}

std::shared_ptr<const CPrintTemplate> CTemplateStore::KindTemplate(const std::string& kindName) const {
    std::lock_guard lock(m_lock);
    auto found = m_kindTemplates.find(kindName);
    return found == m_kindTemplates.end() ? nullptr : found->second;
}

std::vector<std::u16string> CTemplateStore::List(TemplateKind kind) const {
    return ListTemplates(m_programFolder, kind);
}

} // namespace orvik
