// Template 201: the choices the settings-file save dialog adds under its file list.
#include "zuka/app/sheets/settings_save_dialog.h"

// Supplies the extra controls of the settings-file save dialog as one list that is built on the
// first call and shared by later ones. Check boxes choose what is saved besides the types, and
// four radio buttons under a group heading choose which types go along: none, the current one, the
// open ones or all.
const std::vector<FileDlgControl>& SettingsSaveControls() {
    // The two middle radio buttons have no names of their own: they are kSaveTypesNone + 1 and +
    // 2, so those two values must not be given to another control.
    static const std::vector<FileDlgControl> controls = {
        {kSaveAppPropCheck, FileDlgCtl::Check,
         "\x8b\xa4\x92\xca\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42\x82\xf0\x95\xdb\x91\xb6(&P)" /* 共通プロパティを保存(&P) */, {}},
        {kSaveResWordsCheck, FileDlgCtl::Check, "\x97\x5c\x96\xf1\x8c\xea\x82\xf0\x95\xdb\x91\xb6(&R)" /* 予約語を保存(&R) */, {}},
        {kSaveKeysCheck, FileDlgCtl::Check, "\x83\x4c\x81\x5b\x90\xdd\x92\xe8\x82\xf0\x95\xdb\x91\xb6(&K)" /* キー設定を保存(&K) */, {}},
        {kSaveMenusCheck, FileDlgCtl::Check,
         "\x83\x81\x83\x6a\x83\x85\x81\x5b\x90\xdd\x92\xe8\x82\xf0\x95\xdb\x91\xb6(&M)" /* メニュー設定を保存(&M) */, {}},
        {-1, FileDlgCtl::Group,
         "\x83\x5e\x83\x43\x83\x76\x95\xca\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42(&T)" /* タイプ別プロパティ(&T) */, {}},
        {kSaveTypesNone, FileDlgCtl::Radio, "\x95\xdb\x91\xb6\x82\xb5\x82\xc8\x82\xa2(&N)" /* 保存しない(&N) */, {}},
        {kSaveTypesNone + 1, FileDlgCtl::Radio, "\x8c\xbb\x83\x5e\x83\x43\x83\x76\x82\xcc\x82\xdd(&C)" /* 現タイプのみ(&C) */, {}},
        {kSaveTypesNone + 2, FileDlgCtl::Radio, "\x8a\x4a\x83\x5e\x83\x43\x83\x76\x91\x53\x82\xc4(&O)" /* 開タイプ全て(&O) */, {}},
        {kSaveTypesAll, FileDlgCtl::Radio, "\x91\x53\x83\x5e\x83\x43\x83\x76(&A)" /* 全タイプ(&A) */, {}},
        {kSaveAliasesCheck, FileDlgCtl::Check, "\xb4\xb2\xd8\xb1\xbd\x8f\xee\x95\xf1\x82\xf0\x95\xdb\x91\xb6" /* ｴｲﾘｱｽ情報を保存 */, {}},
    };
    // The reference stays good until the program ends, because the list is static.
    return controls;
}
