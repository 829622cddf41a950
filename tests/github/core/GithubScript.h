#pragma once

#include "github/core/GithubRequests.h"
#include "model/HostError.h"

#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <functional>
#include <memory>
#include <qcoro/qcorofuture.h>

// A scripted road for the GitHub requests: every call is logged with its
// method, query and body; the answer comes from the script, at once or when
// the test opens the gate.
class GithubScript final : public QObject
{
public:
    GithubScript() { m_gate.start(); }
    struct Call
    {
        QString method;
        Query query;
        std::optional<QJsonObject> json;
        QString item(const QString &name) const
        {
            for (const QueryItem &entry : query)
                if (entry.name == name)
                    return entry.value.value_or(QString());
            return json ? json->value(name).toVariant().toString() : QString();
        }
        bool has(const QString &name) const
        {
            for (const QueryItem &entry : query)
                if (entry.name == name)
                    return true;
            return json && json->contains(name);
        }
        QString action() const { return item(QStringLiteral("action")); }
    };
    // The answer to one call: a body, or the message of a host error.
    struct Answer
    {
        QByteArray body;
        std::optional<QString> error;
        bool held = false; // waits for open()
    };
    std::function<Answer(const Call &)> answer;
    QList<Call> calls;

    GithubTransport transport()
    {
        QPointer<GithubScript> self(this);
        return [self](SavedHost, QString method, Query query, std::optional<QJsonObject> json) {
            return run(self, Call{std::move(method), std::move(query), std::move(json)});
        };
    }
    // Lets every held answer go.
    void open() { m_gate.finish(); }

    static QByteArray json(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

private:
    QPromise<void> m_gate;

    static QCoro::Task<QByteArray> run(QPointer<GithubScript> self, Call call)
    {
        self->calls.append(call);
        const Answer answer = self->answer(call);
        if (answer.held)
            co_await self->m_gate.future();
        if (answer.error)
            throw HostError(*answer.error);
        co_return answer.body;
    }
};
