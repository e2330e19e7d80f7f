#pragma once

#include "forms/base/FrmBaseData.h"
#include "platform/core/value.h"
#include "platform/dataset/provider.h"
#include "platform/sql/connection.h"

namespace kel::forms {

inline constexpr const char* kNotes =
    "create table NOTE (ID varchar(10) not null primary key,\n"
    "CONTENT varchar(20) check (CONTENT <> 'refused'));\n"
    "insert into NOTE (ID, CONTENT) values ('N1', 'first');\n"
    "insert into NOTE (ID, CONTENT) values ('N2', 'second');\n"
    "create table SYS_FORMDATA (FORM_NAME varchar(40), FORM_CAPTION varchar(100),\n"
    "MASTER_TABLE varchar(40));\n";

// A window of notes written as a new window of the suite is: its dataset, its provider, its
// registration and its search, and nothing of its own for saving, deleting, registering or
// searching.
class NoteWindow : public TFormBaseData {
public:
    explicit NoteWindow(const ui::ModuleContext& context) : TFormBaseData(context) {
        setObjectName("FormNote");
        setCaptionText("便條維護");
        setRegistration(SQLConnection1, "NOTE");
        setSearch({"NOTE", "ORDER BY ID", "ID"});
        CDS_Note.setFieldDefs({{"ID", ColumnType::Text, 10, "編號", true},
                               {"CONTENT", ColumnType::Text, 20, "內容", false}});
        CDS_Note.setProvider(&DSP_Note);
        DataSource1.setDataset(&CDS_Note);
    }
    void Loaded() override {
        TFormBaseData::Loaded();
        SQLConnection1.connect();
        CDS_Note.open();
    }

    sql::Connection SQLConnection1{"Tavrel", context().programFolder};
    dataset::Provider DSP_Note{SQLConnection1, "select * from NOTE order by ID", "NOTE"};
    dataset::ClientDataset CDS_Note{"CDS_Note"};
};

}  // namespace kel::forms
