// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: the least a Qt program with the
// console's shape does before it serves devices — a main window with an
// MDI area, shown, and a TCP server listening on the port given.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QTcpServer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QMdiArea);
    window.resize(800, 600);
    window.show();
    QTcpServer server;
    if (argc < 2 || !server.listen(QHostAddress::Any, quint16(QByteArray(argv[1]).toUInt())))
        return 1;
    return QApplication::exec();
}
