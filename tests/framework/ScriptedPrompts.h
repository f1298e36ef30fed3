#pragma once

#include "framework/Prompts.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <vector>

namespace corla {

/// Answers the program's questions from a script and records what was asked. A question with
/// no scripted answer gets Cancel (or Ok for a plain message), a dialog with no scripted name
/// is cancelled.
class CScriptedPrompts final : public IUserPrompts
{
public:
    CScriptedPrompts() { SetUserPrompts(this); }
    ~CScriptedPrompts() override { SetUserPrompts(nullptr); }
    CScriptedPrompts(const CScriptedPrompts&) = delete;
    CScriptedPrompts& operator=(const CScriptedPrompts&) = delete;

    MsgAnswer MessageBox(QWidget*, const QString& text, MsgButtons buttons, MsgIcon icon) override
    {
        messages.push_back(text);
        icons.push_back(icon);
        if (!answers.empty()) {
            const MsgAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }

    QStringList GetOpenFileNames(QWidget*, const CFileDialogRequest& request) override
    {
        openRequests.push_back(request);
        if (openNames.empty()) {
            return {};
        }
        QStringList names = openNames.front();
        openNames.pop_front();
        return names;
    }

    COpenTextFiles GetOpenTextFiles(QWidget* parent, const CFileDialogRequest& request) override
    {
        COpenTextFiles answer {GetOpenFileNames(parent, request), 0};
        if (!openCodePages.empty()) {
            answer.codePage = openCodePages.front();
            openCodePages.pop_front();
        }
        return answer;
    }

    QString GetSaveFileName(QWidget*, const CFileDialogRequest& request) override
    {
        saveRequests.push_back(request);
        if (saveNames.empty()) {
            return {};
        }
        QString name = saveNames.front();
        saveNames.pop_front();
        return name;
    }

    bool OpenWithDefaultProgram(const QString& path) override
    {
        opened.push_back(path);
        return true;
    }

    bool OpenUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return true;
    }

    std::deque<MsgAnswer> answers;
    std::deque<QStringList> openNames;
    std::deque<int> openCodePages; // the encoding chosen with each of openNames; 0 when none
    std::deque<QString> saveNames; // an empty name cancels that dialog

    QStringList messages;
    std::vector<MsgIcon> icons;
    std::vector<CFileDialogRequest> openRequests;
    std::vector<CFileDialogRequest> saveRequests;
    QStringList opened;
    std::vector<QUrl> urls;
};

} // namespace corla
