#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace sw {

// The record store's error codes. The numbers are the ones the sync engine's retry table and
// log lines use, so they stay fixed.
enum class CloudErrorCode : int {
    InternalError = 1,
    NetworkUnavailable = 3,
    NetworkFailure = 4,
    ServiceUnavailable = 6,
    RequestRateLimited = 7,
    NotAuthenticated = 9,
    UnknownItem = 11,
    ServerRecordChanged = 14,
    // The server refused this one record for good (invalid, or forbidden by its rules).
    ServerRejectedRequest = 15,
    OperationCancelled = 20,
    ZoneBusy = 23,
    QuotaExceeded = 25,
    ZoneNotFound = 26,
    // The record alone is larger than the server accepts in one request; the description
    // names the size that was refused. It fits once the server's limit is raised.
    LimitExceeded = 27,
    UserDeletedZone = 28,
};

struct CloudError
{
    CloudError() = default;
    CloudError(CloudErrorCode code, QString description,
               std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : code(code)
        , description(std::move(description))
        , retryAfter(retryAfter)
    {
    }

    CloudErrorCode code = CloudErrorCode::InternalError;
    // A short English description for log lines; never holds record contents.
    QString description;
    // How long the server asked us to wait before trying again, when it said.
    std::optional<std::chrono::seconds> retryAfter;
};

// What the account behind the store allows.
enum class CloudAccountStatus : int {
    CouldNotDetermine = 0,
    Available = 1,
    Restricted = 2,
    NoAccount = 3,
    TemporarilyUnavailable = 4,
};

enum class CloudAccountChange { SignIn, SignOut, SwitchAccounts };

} // namespace sw
