#pragma once
// The upload of checkpoint scans: one stored-procedure call per scan in an
// operation 4 envelope, built for the transfer job (kind 2) under the store
// lock, and what the page does with the server's answer.

#include <string>

#include "checkpoint/CheckpointRecord.h"
#include "checkpoint/CheckpointStore.h"
#include "server/LoginState.h"
#include "server/TransferJob.h"

namespace orvik {

// The whole envelope of a scan: head, the call of the procedure for its
// language version (Chinese, English, bilingual), every text escaped, the
// fixed "*A\aB\aC\aD\a" parameter, flight position and exception state.
std::string CheckpointEnvelope(const LoginState& login, const CheckpointRecord& record);

// The job's builder for scan `id`: false (envelope empty) when the scan is
// gone. The login is read as it stands when each scan is built.
bool BuildCheckpointEnvelope(CheckpointStore& store, const LoginState& login, int id, std::string& envelope);
// `store` and `login` must outlive the job.
CTransferJob::Builder MakeCheckpointBuilder(CheckpointStore& store, const LoginState& login);

} // namespace orvik
