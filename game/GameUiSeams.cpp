#include "game/GameUiSeams.h"

GameUiSeams& GetGameUiSeams()
{
    static GameUiSeams seams;
    return seams;
}

// Questions keep the no button focused and lie above everything; boxes
// and notices stay 3 seconds over the scene.
bool AskGameYesNo(const char* text)
{
    const GameUiSeams& seams = GetGameUiSeams();
    return seams.askYesNo ? seams.askYesNo(text, 0, 100000) : false;
}

void ShowGameMessage(const char* text)
{
    const GameUiSeams& seams = GetGameUiSeams();
    if (seams.showMessageBox)
        seams.showMessageBox(text, 3000, 300);
}

void PostGameNotice(const char* text)
{
    const GameUiSeams& seams = GetGameUiSeams();
    if (seams.postNotice)
        seams.postNotice(text, 3000, 300);
}
