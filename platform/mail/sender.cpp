/*
 * The result starts with the account's address in both envelope and From; a typed address then
 * either replaces the one in From or goes into Reply-To.
 */
#include "platform/mail/sender.h"

namespace mail {
namespace {

QString domainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf('@');
    return at < 0 ? QString() : address.mid(at + 1);
}

} // namespace

Sender checkedSender(const Mailbox& typed, const QString& account, bool allowDomain)
{
    Sender s;
    s.envelope = account;
    s.from = {typed.name, account};
    const QString address = typed.address.trimmed();
    if (address.isEmpty())
        return s;
    const bool own = address.compare(account, Qt::CaseInsensitive) == 0;
    const QString domain = domainOf(account);
    const bool sameDomain = allowDomain && !domain.isEmpty() && address.count('@') == 1 &&
                            domainOf(address).compare(domain, Qt::CaseInsensitive) == 0;
    if (own || sameDomain)
        s.from.address = address;
    else
        s.replyTo = {typed.name, address};
    return s;
}

} // namespace mail
