// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/console_options.h"

#include <QCommandLineParser>

// Turns the command line into BrokerStartOptions or a reason for refusing it. Qt's parser handles
// the option syntax; checks for stray arguments and for options that need a broker follow. The
// URL's form is not checked here but in CBrokerMode when it attaches.
bool ParseConsoleOptions(const QStringList& arguments, BrokerStartOptions& out, QString& error)
{
    QCommandLineParser parser;
    const QCommandLineOption broker(QStringLiteral("broker"), QStringLiteral("Attach to this fleet broker."),
                                    QStringLiteral("mqtt[s]://host:port"));
    const QCommandLineOption user(QStringLiteral("broker-user"), QStringLiteral("Log in to the broker as this user."),
                                  QStringLiteral("user"));
    const QCommandLineOption passwordFile(QStringLiteral("broker-password-file"),
                                          QStringLiteral("One line user:password, readable by its owner only."),
                                          QStringLiteral("file"));
    const QCommandLineOption ca(QStringLiteral("broker-ca"), QStringLiteral("The CA file for mqtts."),
                                QStringLiteral("file"));
    parser.addOptions({broker, user, passwordFile, ca});
    // parse() leaves the error to the caller, where process() would print it and end the program
    // itself.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().front());
        return false;
    }
    BrokerStartOptions options;
    // An option not given reads as empty, so an empty --broker value counts as none.
    options.strUrl = parser.value(broker);
    options.strUser = parser.value(user);
    options.strPasswordFile = parser.value(passwordFile);
    options.strCaFile = parser.value(ca);
    // Resume looks at these three only when there is a URL, so --broker-ca alone would otherwise
    // be ignored without a word.
    if (options.strUrl.isEmpty()
        && (!options.strUser.isEmpty() || !options.strPasswordFile.isEmpty() || !options.strCaFile.isEmpty())) {
        error = QStringLiteral("--broker-user, --broker-password-file and --broker-ca need --broker");
        return false;
    }
    // Written only on success; after an error the caller's options are unchanged.
    out = options;
    return true;
}
