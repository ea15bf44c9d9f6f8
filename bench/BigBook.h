// The big book the benches time: a few years of receipts for some hundred
// payers, on a file or on a server.
#pragma once

#include "book/ReceiptStore.h"
#include "tests/support/TestServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>

// A book of a few years of receipts for some hundred payers, made by the
// store and then filled in one statement of one transaction on the engine
// itself (the texts folded as the store folds them): a million rows in
// seconds, through the book's own triggers and indexes.
inline void MakeBook(const BookAddress& address, int size)
{
    {
        ReceiptStore store(address);
    }
    const QString columns = QStringLiteral(
        "number, value_text, value_centavos, amount_words, payer, payer_address, reference, city, date_text, issuer, "
        "issuer_id, issuer_address, issued_at, voided_at, void_reason, number_key, search_text");
    QString sql;
    if (address.IsServer()) {
        sql = QStringLiteral(
            "INSERT INTO receipts ({columns}) SELECT i + 1, format('%s,%s', c / 100, lpad((c % 100)::text, 2, '0')), "
            "c, 'Cem Reais.', format('Pagador %s da Silva', i % 731), format('Rua %s, %s', i % 731, i % 97), "
            "format('Aluguel do mês %s do imóvel %s', i % 12 + 1, i % 53), 'São Paulo', "
            "'01 de janeiro de 2026', format('Imobiliária Exemplo %s', i % 3), '11.222.333/0001-81', "
            "'Av. Paulista, 1000', to_char(timestamp '2020-01-01 09:00' + i * interval '120 seconds', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS.\"000Z\"'), CASE WHEN i % 97 = 0 THEN '2026-01-01T09:00:00.000Z' END, "
            "CASE WHEN i % 97 = 0 THEN 'errado' END, (i + 1)::text, format('%s' || chr(31) || 'pagador %s da "
            "silva' || chr(31) || 'aluguel do mes %s do imovel %s', i + 1, i % 731, i % 12 + 1, i % 53) FROM "
            "(SELECT i, 10000 + (i * 7919) % 500000 AS c FROM generate_series(0::bigint, {last}) AS i) AS n");
        sql.replace(QStringLiteral("{columns}"), columns).replace(QStringLiteral("{last}"), QString::number(size - 1));
        ServerLook server(address);
        // Column tells the server's words when the statement fails.
        const QVariantList filled =
            server.Problem().isEmpty() ? server.Column(sql + QStringLiteral(" RETURNING 1")) : QVariantList{};
        if (!server.Problem().isEmpty() || filled.size() != size || !server.Exec(QStringLiteral("ANALYZE receipts"))) {
            std::fprintf(stderr, "the server's book could not be filled: %s\n",
                         qPrintable(server.Problem() + filled.value(0).toString()));
            std::exit(1);
        }
        return;
    }
    sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {last}), v(i, c) AS (SELECT i, "
        "10000 + (i * 7919) % 500000 FROM n) INSERT INTO receipts ({columns}) SELECT i + 1, printf('%d,%02d', c / 100, "
        "c % 100), c, 'Cem Reais.', printf('Pagador %d da Silva', i % 731), printf('Rua %d, %d', i % 731, i "
        "% 97), printf('Aluguel do mês %d do imóvel %d', i % 12 + 1, i % 53), 'São Paulo', '01 de janeiro "
        "de 2026', printf('Imobiliária Exemplo %d', i % 3), '11.222.333/0001-81', 'Av. Paulista, 1000', "
        "strftime('%Y-%m-%dT%H:%M:%S.000Z', 1577869200 + i * 120, 'unixepoch'), CASE WHEN i % 97 = 0 THEN "
        "'2026-01-01T09:00:00.000Z' END, CASE WHEN i % 97 = 0 THEN 'errado' END, CAST(i + 1 AS TEXT), "
        "printf('%d' || char(31) || 'pagador %d da silva' || char(31) || 'aluguel do mes %d do imovel %d', i + "
        "1, i % 731, i % 12 + 1, i % 53) FROM v");
    sql.replace(QStringLiteral("{columns}"), columns).replace(QStringLiteral("{last}"), QString::number(size - 1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(address.path);
        QSqlQuery query(db);
        if (!db.open() || !query.exec(QStringLiteral("BEGIN IMMEDIATE")) || !query.exec(sql) ||
            !query.exec(QStringLiteral("COMMIT"))) {
            std::fprintf(stderr, "the book could not be filled: %s\n", qPrintable(query.lastError().text()));
            std::exit(1);
        }
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}
