// SPDX-License-Identifier: GPL-3.0-or-later
// A wrong login entry, the right one typed over it, and the two entries of a
// refused "Confirm Password" must not stay readable in the process's memory
// once their dialogs have ended: the test program starts itself as a child
// that types them, then reads the child's writable memory looking for them
// (as UTF-16 and UTF-8). The child's allocator fills freed blocks, so what
// the scan finds is a live copy.

#include "prefs/login_dlg.h"
#include "prefs/password_dlg.h"
#include "prefs/secret_line_edit.h"
#include "support/scripted_prompter.h"
#include "system_folder_sandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr char kChildVariable[] = "NMS_SECRET_MEMORY_CHILD";
const QString kWrongLogin = QStringLiteral("Wr0ngLoginEntry-7Q");
const QString kRightLogin = QStringLiteral("R1ghtLoginEntry-3M");
const QString kFirstEntry = QStringLiteral("F1rstPasswordEntry-4K");
const QString kSecondEntry = QStringLiteral("S3condPasswordEntry-9Z");

void Type(QDialog& dialog, const char* szEdit, const QString& text)
{
    auto* pEdit = dialog.findChild<QLineEdit*>(QString::fromLatin1(szEdit));
    ASSERT_NE(pEdit, nullptr) << szEdit;
    QTest::keyClicks(pEdit, text);
}

void Click(QDialog& dialog, const char* szButton)
{
    auto* pButton = dialog.findChild<QAbstractButton*>(QString::fromLatin1(szButton));
    ASSERT_NE(pButton, nullptr) << szButton;
    QTest::mouseClick(pButton, Qt::LeftButton);
}

// How often the bytes occur in the writable memory of the process.
int CountInMemory(qint64 nPid, const QByteArray& needle)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(nPid));
    QFile memory(QStringLiteral("/proc/%1/mem").arg(nPid));
    if (!maps.open(QIODevice::ReadOnly) || !memory.open(QIODevice::ReadOnly))
        return -1;
    int nFound = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const qint64 nStart = range.value(0).toLongLong(nullptr, 16);
        const qint64 nEnd = range.value(1).toLongLong(nullptr, 16);
        // The address sanitizer's shadow is reserved by the terabyte and
        // holds no copies of data; heaps and stacks are far smaller.
        constexpr qint64 kLargestRegion = qint64(1) << 32;
        if (nEnd - nStart > kLargestRegion)
            continue;
        constexpr qint64 kChunk = 1 << 24;
        for (qint64 n = nStart; n < nEnd; n += kChunk - needle.size()) {
            if (!memory.seek(n))
                break;
            const QByteArray bytes = memory.read(std::min(kChunk, nEnd - n));
            for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1))
                ++nFound;
            if (bytes.size() < std::min(kChunk, nEnd - n))
                break;
        }
    }
    return nFound;
}

QByteArray Utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Run only as the child of the test below.
TEST(SecretMemoryChild, TypesTheEntriesThenWaits)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "started by the secret memory test as its child process";
    CSystemFolderSandbox sandbox;
    sandbox.WritePasswordFile(ShiftedLayout(kRightLogin.toUtf8()));
    CScriptedPrompter prompter;
    {
        CLoginDlg login(prompter);
        login.show();
        Type(login, "edit1024", kWrongLogin);
        Click(login, "button1029");
        EXPECT_EQ(prompter.TakeMessages(), QStringList{QStringLiteral("Invalid Passwd")});
        login.reject();
    }
    {
        // As at start-up: wrong, then the right one typed over the kept text.
        CLoginDlg login(prompter);
        QTimer::singleShot(0, &login, [&] {
            Type(login, "edit1024", kWrongLogin);
            QTest::keyClick(login.findChild<QLineEdit*>(QStringLiteral("edit1024")), Qt::Key_Return);
            EXPECT_EQ(prompter.TakeMessages(), QStringList{QStringLiteral("Invalid Passwd")});
            auto* pEdit = login.findChild<QLineEdit*>(QStringLiteral("edit1024"));
            ASSERT_NE(pEdit, nullptr);
            for (int k = 0; k < kWrongLogin.size(); ++k)
                QTest::keyClick(pEdit, Qt::Key_Backspace);
            Type(login, "edit1024", kRightLogin);
            QTest::keyClick(pEdit, Qt::Key_Return);
        });
        EXPECT_EQ(login.exec(), QDialog::Accepted);
        EXPECT_TRUE(prompter.TakeMessages().isEmpty());
    }
    {
        CPasswordDlg setting(prompter, nullptr);
        setting.show();
        Type(setting, "edit1024", kFirstEntry);
        Type(setting, "edit1025", kSecondEntry);
        Click(setting, "button1");
        EXPECT_EQ(prompter.TakeMessages(), QStringList{QStringLiteral("Confirm Password")});
        setting.reject();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

TEST(SecretMemory, EndedDialogsLeaveNoTypedSecretInMemory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // Freed blocks are overwritten (by the address sanitizer where it runs,
    // by the C library's allocator otherwise), so only live copies remain.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":max_free_fill_size=1048576:free_fill_byte=0"));
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecretMemoryChild.TypesTheEntriesThenWaits")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("ready\n") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString() << child.readAllStandardError().toStdString();
    for (const QString& secret : {kWrongLogin, kRightLogin, kFirstEntry, kSecondEntry}) {
        EXPECT_EQ(CountInMemory(child.processId(), Utf16(secret)), 0) << secret.toStdString() << " as UTF-16";
        EXPECT_EQ(CountInMemory(child.processId(), secret.toUtf8()), 0) << secret.toStdString() << " as UTF-8";
    }
    // The scan itself finds what is there: the test's own copy of a secret.
    EXPECT_GT(CountInMemory(QCoreApplication::applicationPid(), Utf16(kWrongLogin)), 0);
    child.write("done\n");
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

namespace {

// A text set from a constant sits in read-only memory: wiping lets it go
// instead of writing over it; typed text is still overwritten.
TEST(SecretLineEdit, WipesTypedTextAndLetsAConstantGo)
{
    for (bool bTyped : {false, true}) {
        auto pEdit = std::make_unique<CSecretLineEdit>();
        if (bTyped)
            QTest::keyClicks(pEdit.get(), QStringLiteral("typed"));
        else
            pEdit->setText(QStringLiteral("constant"));
        const QString held = pEdit->text();
        pEdit->Wipe();
        EXPECT_TRUE(pEdit->text().isEmpty());
        EXPECT_EQ(held == QStringLiteral("constant"), !bTyped) << "a constant stays as it is";
        pEdit.reset();
    }
}

} // namespace
