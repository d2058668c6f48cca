#pragma once

#include "nodara/checkpoint/CheckPointMessage.h"

#include <string>

namespace nodaralib::detail {

// "<type name>, transaction id:<id>, message id:<id>" for the dispatchers' log lines.
inline std::string MessageLogText(const CheckPointMessage& message) {
    return std::string(CheckPointMessage::CheckPointMessageTypeName(message.messageType)) +
           ", transaction id:" + message.transactionId.ToString() +
           ", message id:" + message.messageId.ToString();
}

} // namespace nodaralib::detail
