// SPDX-License-Identifier: GPL-3.0-or-later
// The broker URL and the password file, with its rights checked.

#include "fleetbus/broker_address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks two readers that either fill in a result and return true, or return false; for the tables
// of bad input they must also leave a reason in an error text. The URL test runs tables of good
// and bad addresses through the parser. The file tests write a login file with given content and
// rights to a temporary folder and read it back.
TEST(BrokerAddress, UrlsGiveHostPortAndTls)
{
    // Without a port the scheme decides, 1883 for mqtt and 8883 for mqtts; a port in the URL wins.
    // The brackets around an IPv6 address are not part of the host.
    const struct {
        const char* url;
        const char* host;
        quint16 port;
        bool tls;
    } good[] = {
        {"mqtt://broker.example.org", "broker.example.org", 1883, false},
        {"mqtts://broker.example.org", "broker.example.org", 8883, true},
        {"mqtts://10.0.0.5:18883", "10.0.0.5", 18883, true},
        {"mqtt://[::1]:1884", "::1", 1884, false},
    };
    for (const auto& row : good) {
        BrokerAddress address;
        QString error;
        ASSERT_TRUE(ParseBrokerUrl(QLatin1String(row.url), address, error)) << row.url;
        EXPECT_EQ(address.strHost, QLatin1String(row.host));
        EXPECT_EQ(address.wPort, row.port);
        EXPECT_EQ(address.bTls, row.tls);
    }
    // Among the refused are a missing or different scheme, an empty host, a login or a path, and
    // ports outside 1 to 65535. In "::1:1883" nothing parts the address from the port without
    // brackets.
    for (const char* bad :
         {"", "broker:1883", "http://broker", "mqtt://", "mqtt://user:pw@broker", "mqtt://broker/path",
          "mqtt://broker:0", "mqtt://broker:65536", "mqtt://broker:?x", "mqtt://::1:1883", "mqtt://bro ker"}) {
        BrokerAddress address;
        QString error;
        EXPECT_FALSE(ParseBrokerUrl(QLatin1String(bad), address, error)) << bad;
        EXPECT_FALSE(error.isEmpty());
        // A login typed into the URL is not repeated in the error.
        EXPECT_FALSE(error.contains(QStringLiteral("pw"))) << error.toStdString();
    }
}

class CBrokerPasswordFileTest : public ::testing::Test {
protected:
    // Reuses one file name, so permissions must keep the owner's right to write or the next call
    // cannot open the file. Checks use EXPECT because ASSERT cannot stand in a function that
    // returns a value.
    QString Write(const QByteArray& content, QFileDevice::Permissions permissions)
    {
        const QString path = m_dir.filePath(QStringLiteral("login"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }

    QTemporaryDir m_dir;
    const QFileDevice::Permissions m_ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
};

TEST_F(CBrokerPasswordFileTest, OneLineUserColonPasswordIsRead)
{
    // The first colon ends the user name, so "pa:ss word" keeps its own colon and space. The line
    // end, in either form or absent, is not part of the password.
    for (const QByteArray& content :
         {QByteArray("site-a:pa:ss word\n"), QByteArray("site-a:pa:ss word\r\n"), QByteArray("site-a:pa:ss word")}) {
        BrokerLogin login;
        QString error;
        ASSERT_TRUE(ReadBrokerPasswordFile(Write(content, m_ownerOnly), login, error)) << error.toStdString();
        EXPECT_EQ(login.strUser, QStringLiteral("site-a"));
        EXPECT_EQ(login.strPassword, QStringLiteral("pa:ss word"));
    }
}

TEST_F(CBrokerPasswordFileTest, FilesOthersMayReadOrBadLinesAreRefusedWithoutThePassword)
{
    // The first three rows have good content and one right too many; the others have good rights
    // and bad content.
    const struct {
        QByteArray content;
        QFileDevice::Permissions permissions;
    } refused[] = {
        {"site-a:hunter2\n", m_ownerOnly | QFileDevice::ReadGroup},
        {"site-a:hunter2\n", m_ownerOnly | QFileDevice::ReadOther},
        {"site-a:hunter2\n", m_ownerOnly | QFileDevice::WriteGroup},
        {"hunter2\n", m_ownerOnly},
        {":hunter2\n", m_ownerOnly},
        {"site-a:hunter2\nsecond:line\n", m_ownerOnly},
        {QByteArray(5000, 'x'), m_ownerOnly},
    };
    for (const auto& row : refused) {
        BrokerLogin login;
        QString error;
        EXPECT_FALSE(ReadBrokerPasswordFile(Write(row.content, row.permissions), login, error));
        EXPECT_FALSE(error.isEmpty());
        // A line without a colon may be nothing but a password, so the error must not quote the
        // line.
        EXPECT_FALSE(error.contains(QStringLiteral("hunter2"))) << error.toStdString();
    }
    BrokerLogin login;
    QString error;
    EXPECT_FALSE(ReadBrokerPasswordFile(m_dir.filePath(QStringLiteral("missing")), login, error));
    EXPECT_FALSE(ReadBrokerPasswordFile(m_dir.path(), login, error));
}

} // namespace
