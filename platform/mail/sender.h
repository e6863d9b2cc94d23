#pragma once
// Who a message sent through the workstation's mail account says it comes from. The account's
// own address is always the envelope sender, so the server never relays mail in another
// sender's name. The sender a user types stands in From only when it is the account's address
// (or, when allowed, an address of the account's domain); any other typed address goes into
// Reply-To, where answers still reach it, and From shows the account's address with the typed name.

#include "platform/mail/mail_message.h"

#include <QString>

namespace mail {

struct Sender {
    QString envelope;   // MAIL FROM: the account's address
    Mailbox from;       // the From header
    Mailbox replyTo;    // the Reply-To header; empty address: none
};

// The sender for a typed name and address and the account's address. `allowDomain` lets any
// address of the account's domain stand in From. Addresses and domains compare without regard
// to letter case. An empty typed address gives the account's address under the typed name.
Sender checkedSender(const Mailbox& typed, const QString& account, bool allowDomain);

} // namespace mail
