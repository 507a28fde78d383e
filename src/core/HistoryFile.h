#pragma once

#include <QString>

namespace sw {

// One generation of history.json, held open: the writer copies unchanged items from it. Holding
// the descriptor keeps the bytes we wrote readable even after the path was replaced (by our next
// write or by anyone else). Closed when the last holder lets go.
class HistoryFile
{
public:
    // Takes ownership of fd; path is where the file was when opened.
    HistoryFile(int fd, QString path);
    ~HistoryFile();
    HistoryFile(const HistoryFile &) = delete;
    HistoryFile &operator=(const HistoryFile &) = delete;

    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }

private:
    int m_fd;
    QString m_path;
};

} // namespace sw
