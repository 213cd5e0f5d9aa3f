/*
 * Ties together the parts of one run: link settings, base data, templates, the transfer job and
 * the record files. The store lock is taken in the constructor and given up by OpenStore once
 * start-up is done, so workers that lock the store wait until then. The destructor ends the
 * transfer job before it closes the files.
 */
#include "app/ClientContext.h"

namespace orvik {

ClientContext::ClientContext(std::filesystem::path programFolder) : m_programFolder(std::move(programFolder)) {
    // Uses the member, since the parameter has already been moved from.
    templates.SetProgramFolder(m_programFolder);
    m_storeLock.lock();
}

void ClientContext::ApplyLinkSettings(const LinkSettings& settings) {
    link = settings;
    server.defaultHost = settings.serverHost;
    server.port = settings.serverPort;
    m_login.siteId = settings.siteId;
    // Port 80 is HTTP's default and is left out; 8080 would add ":8080" after the host.
    serverBaseUrl = "http://" + settings.serverHost +
                    (settings.serverPort == 80 ? std::string() : ":" + std::to_string(settings.serverPort)) + "/";
}

void ClientContext::LoadBaseData() {
    baseData.LoadBaseData(m_programFolder / "DATA_SYS" / "0.dat", link.baseDataMask, m_programFolder / "zefkind.txt");
    // Must follow the base data load, because it reads the express kinds from it.
    templates.LoadKindTemplates(baseData);
}

CTransferJob& ClientContext::TransferJob() {
    if (!m_transferJob) {
        m_transferJob = std::make_unique<CTransferJob>();
        CTransferJob* job = m_transferJob.get();
        // The callbacks hold a plain pointer to the job, so the registration must end before the
        // job does.
        m_transferWork = work.Add({u"上传", [job] { return job->Active(); }, [job] { job->RequestStop(); }, {}});
    }
    return *m_transferJob;
}

ClientContext::~ClientContext() {
    m_transferWork.Reset();
    if (m_transferJob)
        m_transferJob->Join();
    // A run that ended before OpenStore still holds the lock, and destroying a locked mutex is
    // undefined.
    if (!m_storeOpen)
        m_storeLock.unlock();
    CloseRecordFiles();
}

void ClientContext::OpenStore() {
    if (!m_storeOpen) {
        m_storeOpen = true;
        m_storeLock.unlock();
    }
}

std::filesystem::path ClientContext::PathOf(RecordFileId id) const {
    // The id is used as the index, so kRecordFiles must keep the order of the enum.
    return m_programFolder / kRecordFiles[static_cast<std::size_t>(id)].relativePath;
}

CRecordFile& ClientContext::File(RecordFileId id) {
    switch (id) {
    case RecordFileId::Address: return m_addressFile;
    case RecordFileId::Shipment: return m_shipmentFile;
    case RecordFileId::Goods: return m_goodsFile;
    case RecordFileId::Piece: return m_pieceFile;
    case RecordFileId::Checkpoint: break;
    }
    return m_checkpointFile;
}

std::optional<RecordFileId> ClientContext::OpenRecordFiles() {
    for (const RecordFileEntry& entry : kRecordFiles) {
        std::filesystem::path path = PathOf(entry.id);
        int count = -1;
        switch (entry.id) {
        case RecordFileId::Address: count = m_addressFile.Open(path); break;
        case RecordFileId::Shipment: count = m_shipmentFile.Open(path); break;
        case RecordFileId::Goods: count = m_goodsFile.Open(path); break;
        case RecordFileId::Piece: count = m_pieceFile.Open(path); break;
        case RecordFileId::Checkpoint: count = m_checkpointFile.Open(path); break;
        }
        // Files opened before the failing one stay open until CloseRecordFiles.
        if (count < 0 || !File(entry.id).IsOpen())
            return entry.id;
    }
    return std::nullopt;
}

void ClientContext::FlushRecordFiles() {
    for (const RecordFileEntry& entry : kRecordFiles)
        File(entry.id).Flush();
}

void ClientContext::CloseRecordFiles() {
    for (const RecordFileEntry& entry : kRecordFiles)
        File(entry.id).Close();
}

} // namespace orvik
