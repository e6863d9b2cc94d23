// The SMTP module (quorva-smtp.so): sending through libcurl.
#include "platform/mail/smtp_module.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace mail {
namespace {

struct EasyClose { void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); } };
struct ListFree { void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); } };
using Easy = std::unique_ptr<CURL, EasyClose>;
using List = std::unique_ptr<curl_slist, ListFree>;

// The message goes as it is read: a failed read ends the transfer before the message is complete,
// so the server never takes a part of it.
size_t readMessage(char* buffer, size_t size, size_t count, void* user)
{
    const auto* source = static_cast<const MessageSource*>(user);
    // A count of 0 tells libcurl the message is complete, so a failure must become the abort code
    // and never 0.
    const qint64 n = source->read(source->message, buffer, qint64(size * count));
    return n < 0 ? size_t(CURL_READFUNC_ABORT) : size_t(n);
}

void globalInit()
{
    // call_once makes sends that start at the same time on several threads wait until the one
    // global initialisation is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray url(const SmtpServer& s)
{
    QString host = s.host;
    if (host.contains(':') && !host.startsWith('['))   // an IPv6 address
        host = "[" + host + "]";
    const QString scheme = s.security == Security::ImplicitTls ? "smtps" : "smtp";
    return QString("%1://%2:%3").arg(scheme, host).arg(s.port).toUtf8();
}

// The curl code decides first and the server's answer only settles the rest: a denied login with
// answer 535 is Login, a refused recipient with 550 is Refused, and a timeout after a 250 is
// Connection.
SmtpFailure kindOf(CURLcode rc, long answer)
{
    switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return SmtpFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        return SmtpFailure::Tls;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return SmtpFailure::Login;
    default:
        return answer >= 400 ? SmtpFailure::Refused : SmtpFailure::Connection;
    }
}

// How a server is spoken to, as the failure texts name it.
QString securityName(Security security)
{
    switch (security) {
    case Security::StartTls:
        return "STARTTLS";
    case Security::ImplicitTls:
        return "TLS from the start";
    case Security::None:
        break;
    }
    return "plain SMTP";
}

QString sendByCurl(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                 const MessageSource& message, SmtpFailure* failure)
{
    if (failure)
        *failure = SmtpFailure::None;
    // Refused before any connection is made; like the other early returns here, it leaves the kind
    // at None.
    if (server.security == Security::None && (!server.user.isEmpty() || !server.password.isEmpty()))
        return "A user name and password are only sent over TLS: choose SSL or SMTP authentication.";
    if (recipients.isEmpty())
        return "The message has no recipient.";
    globalInit();
    Easy easy(curl_easy_init());
    if (!easy)
        return "The mail library could not be started.";
    CURL* c = easy.get();
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray address = url(server);
    const QByteArray from = "<" + envelopeFrom.toUtf8() + ">";
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray caFile = server.caFile.toLocal8Bit();

    List rcpt;
    for (const QString& r : recipients) {
        // On failure the append returns null and leaves the old list alone, so rcpt still frees
        // it. On success it returns the head, which from the second recipient on is the pointer
        // rcpt already holds; without the release, reset would free the list it has just taken
        // over.
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + r.toUtf8() + ">").constData());
        if (!next)
            return "Out of memory.";
        rcpt.release();
        rcpt.reset(next);
    }
    // libcurl copies the string options but keeps bare pointers to errors, rcpt and message, so
    // these must stay alive until the transfer has ended.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &message);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // There is no limit on the whole transfer, so a large message may take long; it is given up
    // only after 120 seconds below 1 byte per second.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (server.security != Security::None) {
        // With CURLUSESSL_ALL a server that offers no STARTTLS fails the transfer instead of being
        // spoken to in plain text.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        if (!caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        if (!user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        }
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return {};
    // The buffer stays empty when libcurl has no detail to give; the general text for the code
    // then stands in.
    QString text = QString::fromUtf8(errors).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(rc));
    long answer = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer);
    if (answer > 0)
        text += QString(" (server answer %1)").arg(answer);
    if (failure)
        *failure = kindOf(rc, answer);
    return QString("Sending by %1 to %2:%3 failed: %4").arg(securityName(server.security), server.host).arg(server.port).arg(text);
}

} // namespace

} // namespace mail

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    // Static, because the caller keeps using the table after this function returns.
    static const mail::SmtpModule entries{&mail::sendByCurl};
    return &entries;
}
