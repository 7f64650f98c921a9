/*
 * Finds the words for a settings field in fixed tables that point at the texts of the program's
 * windows. tableLabel() and fieldChoices() both start at entryOf(), which drops a condition's
 * number from the key and looks in kFields by the full key, then in kGroups by prefix and in kRows
 * by the remainder. labelOf() and textOf() turn the references found into words through ids() at
 * the time of the call, so no text is kept here. Keys must come without element numbers, as
 * OUT.outputs.name and not OUT.outputs[2].name. A field the tables do not know gives an empty
 * result.
 */
#include "field_texts.h"

#include <QRegularExpression>

#include <map>
#include <optional>

#include "control_texts.h"
#include "pages/grids.h"
#include "settings/sections.h"

namespace nerim::app {
namespace {

// A text is named by its key ("Tokno.callpanel.text"), by one entry of a list
// ("Tokno.wejscianew.items#2") or with its argument ("...property.text=2"); a label of
// several parts joins them with '+'.
struct FieldText {
    // What this holds depends on the table: the whole field key in kFields, the key up to the
    // row's dot (without it) in kGroups, and the bare row name in kRows. Lookups take the first
    // match, so a second entry with the same key would not be reached.
    const char* key;
    // Each part between the '+' signs is resolved on its own by textOf(). Since '+', '#' and '='
    // act as separators here, a text key cannot contain them.
    const char* label;
    // "@Window.control": the page's list texts of the field; else item texts joined by '|'.
    const char* choices = nullptr;
};

// Fields named by their full key.
constexpr FieldText kFields[] = {
    {"ANINP.channels.addValueToMessage", "Tanalogwin.opcje_U.items#0"},
    {"ANINP.channels.alarmA", "Tanalogwin.analog1_label.text", "@Tanalogwin.analog1_type"},
    {"ANINP.channels.alarmB", "Tanalogwin.analog2_label.text", "@Tanalogwin.analog1_type"},
    {"ANINP.channels.delay", "Tanalogwin.delay_U_label.text"},
    {"ANINP.channels.gradient", "Tanalogwin.analoggrad_label.text"},
    {"ANINP.channels.hardwareType", "Tokno.input_hardtype.text", "@Tokno.input_hardtype"},
    {"ANINP.channels.hysteresis", "Tanalogwin.hist_U_label.text"},
    {"ANINP.channels.interval", "Tanalogwin.analoginterval_label.text"},
    {"ANINP.channels.thresholdA",
     "Tanalogwin.analog1_label.text+compare_dialog.field_threshold.text"},
    {"ANINP.channels.thresholdB",
     "Tanalogwin.analog2_label.text+compare_dialog.field_threshold.text"},
    {"ANINP.channels.unit", "Tanalogwin.jedn_U_label.text"},
    {"ANINP.channels.xa", "Tanalogwin.xa_label.text+compare_dialog.field_measured.text"},
    {"ANINP.channels.ya", "Tanalogwin.xa_label.text+compare_dialog.field_physical.text"},
    {"ANINP.channels.xb", "Tanalogwin.xb_label.text+compare_dialog.field_measured.text"},
    {"ANINP.channels.yb", "Tanalogwin.xb_label.text+compare_dialog.field_physical.text"},
    {"COMM.commPassword", "Tokno.commpassword_label.text"},
    {"COMM.configBySms", "Tokno.commoptions.items#0"},
    {"COMM.logAi1", "Tokno.sendlogenabled.text+Tokno.ai1send.text"},
    {"COMM.logAi2", "Tokno.sendlogenabled.text+Tokno.ai2send.text"},
    {"COMM.logByEmail", "Tokno.sendlogenabled.text"},
    {"COMM.logTemperature", "Tokno.sendlogenabled.text+Tokno.templogsend.text"},
    {"COMM.mobileAccess", "Tokno.mobile_connection_enabled.text", "@Tokno.mobile_connection_type"},
    {"COMM.remoteProgramming", "Tokno.commoptions.items#1"},
    {"COMM.sendHour", "Tokno.sendlogtime_label.text+compare_dialog.field_hour.text"},
    {"COMM.sendMinute", "Tokno.sendlogtime_label.text+compare_dialog.field_minute.text"},
    {"COMM.transmissionKey", "Tokno.tcpippassword_label.text"},
    {"COMM.userPassword", "Tokno.userpassword_label.text"},
    {"EVNT.alarmAddLine", "Tokno.alarmstart.text+Tokno.env_alarm_add_line.text"},
    {"GPRSCFG.monitoring", "Tokno.gprsenabled.text"},
    {"GPRSCFG.objectCode", "Tokno.gprssettings.items#0"},
    {"GPRSCFG.packetEncryption", "Tokno.gprssettings.items#8"},
    {"GPRSCFG.workingMode", "Tokno.gprsmode_box.text", "@Tokno.gprsmode"},
    {"INPUT.inputs.delayTime", "Tokno.wejscianew.items#4"},
    {"INPUT.inputs.delayUnit", "Tokno.wejscianew.items#3", "IDS_69|Tokno.input_delayunit.items#1"},
    {"INPUT.inputs.hardwareType", "Tokno.input_hardtype.text", "@Tokno.input_hardtype"},
    {"INPUT.inputs.polarity", "Tokno.wejscianew.items#1",
     "Tokno.input_polarity.items#0|Tokno.input_polarity.items#1|IDS_181"},
    {"INPUT.inputs.type", "Tokno.wejscianew.items#2", "IDS_124|IDS_343|IDS_344|IDS_665|IDS_345"},
    {"INPUT.inputs.userCannotLock", "Tokno.wejscianew.items#6"},
    {"LOGBIN.blockCount", "Tokno.logictabs.items#0+compare_dialog.field_count.text"},
    {"LOGBIN.blocks.actionCount", "Tokno.actiongroup.text+compare_dialog.field_count.text"},
    {"LOGBIN.blocks.conditionCount", "Tokno.conditiongroup.text+compare_dialog.field_count.text"},
    {"LOGBIN.blocks.conditionFunction", "Tokno.conditiongroup.text+Tokno.Stringwarunek.items#2"},
    {"LOGBIN.blocks.conditionJoiner", "Tokno.conditiongroup.text+Tokno.Stringwarunek.items#4"},
    {"LOGBIN.blocks.conditionOperand", "Tokno.conditiongroup.text+Tokno.Stringwarunek.items#1"},
    {"LOGBIN.blocks.conditionValue", "Tokno.conditiongroup.text+Tokno.Stringwarunek.items#3"},
    {"LOGBIN.blocks.elseCount", "Tokno.elsegroup.text+compare_dialog.field_count.text"},
    {"LOGBIN.comments.comment", "Tokno.logiclist.items#1"},
    {"LOGBIN.startCount", "Tokno.logictabs.items#2+compare_dialog.field_count.text"},
    {"LOGBIN.textCounter", "compare_dialog.field_logic_texts.text+compare_dialog.field_count.text"},
    {"LOGBIN.texts.text", "compare_dialog.field_logic_texts.text"},
    {"LOGBIN.timerCount", "Tokno.logictabs.items#1+compare_dialog.field_count.text"},
    {"LOGTXT.script", "Tokno.logictabs.items#3"},
    {"OPT.acLossDelay", "Tokno.evt_dclost_button.text+Tokno.aclossdelay_label.text"},
    {"OPT.appCanEditScreen", "Twinscreen.apk_can_editcheck.text"},
    {"OPT.batteryTest", "Tokno.batterytest.text"},
    {"OPT.buzzerAlarms", "Tokno.buzzer_box.text"},
    {"OPT.callAnswer", "Tokno.callpanel.text", "@Tokno.callanswer"},
    {"OPT.callAnswerTime", "Tokno.callpanel.text+Tokno.callanswertime_label.text"},
    {"OPT.calling", "Tokno.callactive.text"},
    {"OPT.dtmfHashEndsVoice", "Tokno.otheroptions.items#0"},
    {"OPT.facInactive", "Tokno.facinactive.text"},
    {"OPT.lcdBacklight", "Tokno.lcdbacklight_box.text", "@Tokno.lcdbacklight"},
    {"OPT.lcdScreen", "Tokno.lcdscreen_box.text", "@Tokno.lcdscreen"},
    {"OPT.minCredit", "Tokno.prepaidgroup.text+Tokno.mincredit_label.text"},
    {"OPT.modemRestart24h", "Tokno.modemrestart24h.text"},
    {"OPT.noJammingMonitor", "Tokno.nojamming.text"},
    {"OPT.noLowSignalFailure", "Tokno.nolowsignal.text"},
    {"OPT.ntpSync", "Tokno.ntpsync.text"},
    {"OPT.pin", "Tokno.pin_label.text"},
    {"OPT.prepaidControl", "Tokno.prepaidgroup.text"},
    {"OPT.pulseZone", "Tokno.pulsezone.text"},
    {"OPT.pushEnabled", "Tokno.puschcheck.text"},
    {"OPT.redLedAlarms", "Tokno.redled_box.text"},
    {"OPT.scriptMethod", "Tokno.scriptcreationmethod.text",
     "Tokno.method_wizard.text|Tokno.method_editor.text"},
    {"OPT.simNumber", "Tokno.nrmodemu_label.text"},
    {"OPT.smsCentre", "Tokno.smscentre_label.text"},
    {"OPT.smsSending", "Tokno.smssending.text"},
    {"OPT.summerTime", "Tokno.summertime.text"},
    {"OPT.userRowsMinus2", "Tokno.users_box.text+compare_dialog.field_rows.text"},
    {"OPT.ussdCode", "Tokno.ussdcode_label.text"},
    {"OPT.ussdReport", "Tokno.ussdreport.text"},
    {"OUT.outputs.action", "Tokno.newwyjscia.items#2", "@Tokno.output_action"},
    {"OUT.outputs.clipByTimer1", "Tokno.cliptimer1.text"},
    {"OUT.outputs.clipConfirmSms", "Tokno.newwyjscia.items#9"},
    {"OUT.outputs.clipUsers", "Tokno.telclip_box.text"},
    {"OUT.outputs.confirmArmPulses", "Tokno.switchedby.items#16"},
    {"OUT.outputs.polarity", "Tokno.newwyjscia.items#1", "@Tokno.output_polarity"},
    {"OUT.outputs.smsNeedsCode", "Tokno.newwyjscia.items#6"},
    {"OUT.outputs.switchedBy", "Tokno.switchedby_box.text"},
    {"PTQ1.forwarding", "Tokno.enableradio_box.text", "@Tokno.enableradio"},
    {"PTQ1.maker", "Tokno.doorphone_type_box.text", "@Tokno.doorphone_type"},
    {"PTQ1.micGain", "Tokno.mic_gain_label.text"},
    {"PTQ1.resistance", "Tokno.doorphone_impedance_box.text", "@Tokno.doorphone_impedance"},
    {"PTQ1.speakerGain", "Tokno.ear_gain_label.text"},
    {"SMTP.active", "Tokno.email_active.text"},
    {"SMTP.security", "Tokno.email_crypto_box.text", "@Tokno.email_crypto"},
    {"SMTP.smsOnFailure", "Tokno.smtpgrid.items#5"},
    {"SMTP.viaBridge", "Tokno.sendemailviabridge.text"},
    {"TEST.statusItems", "Tokno.statusitems_box.text"},
    {"TEST.testHour", "Tokno.testschedule_box.text+compare_dialog.field_hour.text"},
    {"TEST.testMinute", "Tokno.testschedule_box.text+compare_dialog.field_minute.text"},
    {"TEST.testSchedule", "Tokno.testschedule_box.text", "@Tokno.testschedule"},
    {"TIMR.timers.count", "Tokno.timergrid.items#0+compare_dialog.field_rows.text"},
    {"TIMR.timers.entries.hour", "Tokno.timergrid.items#5+compare_dialog.field_hour.text"},
    {"TIMR.timers.entries.minute", "Tokno.timergrid.items#5+compare_dialog.field_minute.text"},
    {"TIMR.timers.entries.second", "Tokno.timergrid.items#5+compare_dialog.field_second.text"},
    {"TIMR.timers.entries.state", "Tokno.timergrid.items#1"},
    {"TIMR.timers.entries.weekday", "Tokno.timergrid.items#6"},
    {"TIMR.timers.mode", "Tokno.timermode.text", "@Tokno.timermode"},
    {"USERS.users.group", "Tokno.telefony.items#4"},
    {"WIRE.addTemperature", "Tokno.temp_options.items#0"},
    {"WIRE.alarmA", "Tokno.temp1_type_label.text", "@Tokno.temp1_type"},
    {"WIRE.alarmB", "Tokno.temp2_type_label.text", "@Tokno.temp1_type"},
    {"WIRE.gradient", "Tokno.grad_val_label.text"},
    {"WIRE.hysteresis", "Tokno.hister_val_label.text"},
    {"WIRE.interval", "Tokno.temp_interval_label.text"},
    {"WIRE.mapHumidity", "Tokno.temp_options.items#2"},
    {"WIRE.name", "Tokno.temp_box.text+Tokno.temp_name_label.text"},
    {"WIRE.offset", "Tokno.t_offset_label.text"},
    {"WIRE.saveEvery30Minutes", "Tokno.temp_options.items#1"},
    {"WIRE.thresholdA", "Tokno.temp1_type_label.text+compare_dialog.field_threshold.text"},
    {"WIRE.thresholdB", "Tokno.temp2_type_label.text+compare_dialog.field_threshold.text"},
};

// Groups whose rows are shown by one panel or grid for every group: the row is named under
// the group's title ("AC supply lost: Sms to").
constexpr FieldText kGroups[] = {
    {"ANINP.channels.notifyA", "Tanalogwin.analogwysokibutton.text"},
    {"ANINP.channels.notifyB", "Tanalogwin.analogniskibutton.text"},
    {"ANINP.channels.notifyGradient", "Tanalogwin.analoggradientbutton.text"},
    {"EVNT.acLost", "Tokno.evt_dclost_button.text"},
    {"EVNT.acRestored", "Tokno.env_dcrestore_button.text"},
    {"EVNT.alarmEnd", "Tokno.alarmend.text"},
    {"EVNT.alarmStart", "Tokno.alarmstart.text"},
    {"EVNT.batteryFailEnd", "Tokno.lowaku.items#0+Tokno.env_akufailend_button.text"},
    {"EVNT.batteryFailStart", "Tokno.lowaku.items#0+Tokno.env_akufailstart_button.text"},
    {"EVNT.lowDcEnd", "Tokno.evt_lowdcend_button.text"},
    {"EVNT.lowDcStart", "Tokno.evt_lowdcstart_button.text"},
    {"INPUT.inputs.onRestore", "Tokno.restore_box.text"},
    {"INPUT.inputs.onViolation", "Tokno.violation_box.text"},
    {"LOGBIN.blocks.actions", "Tokno.actiongroup.text"},
    {"LOGBIN.blocks.elseActions", "Tokno.elsegroup.text"},
    {"LOGBIN.startRows", "Tokno.logictabs.items#2"},
    {"LOGBIN.timers", "Tokno.logictabs.items#1"},
    {"OUT.outputs.onSwitchOff", "Tokno.switchoff_box.text"},
    {"OUT.outputs.onSwitchOn", "Tokno.switchon_box.text"},
    {"PTQ1.callNotification", "Tokno.varpowiadomienie.text"},
    {"SCREEN.tiles", "compare_dialog.group_tile.text"},
    {"WIRE.notifyA", "Tokno.temp1_send.text"},
    {"WIRE.notifyB", "Tokno.temp2_send.text"},
    {"WIRE.notifyFailure", "Tokno.tempfail_send.text"},
    {"WIRE.notifyGradient", "Tokno.tempgrad_send.text"},
};

// The rows of those groups, by their name within the group.
constexpr FieldText kRows[] = {
    // a notification panel
    {"addStatus", "Tokno.inputs_sendtext_viol.items#4"},
    {"callTo", "Tokno.inputs_sendgrid_viol.items#1"},
    {"emailTo", "Tokno.inputs_sendgrid_viol.items#2"},
    {"flashSms", "Tokno.inputs_sendtext_viol.items#3"},
    {"push", "Tokno.en_push.text"},
    {"pushClass", "compare_dialog.field_push_class.text", "@Tokno.push_class_viol"},
    {"smsTo", "Tokno.inputs_sendgrid_viol.items#0"},
    {"tcpCode", "Tokno.inputs_sendtext_viol.items#1"},
    {"text", "Tokno.inputs_sendtext_viol.items#0"},
    {"voiceMessages", "Tokno.inputs_sendtext_viol.items#2"},
    // a row of the logic wizard's actions
    {"target", "Tokno.StringFunkcja.items#1"},
    {"function", "Tokno.StringFunkcja.items#2"},
    {"a1", "Tokno.StringFunkcja.items#3"},
    {"a2", "Tokno.StringFunkcja.items#4"},
    {"a3", "Tokno.StringFunkcja.items#5"},
    {"a4", "Tokno.StringFunkcja.items#6"},
    {"a5", "Tokno.StringFunkcja.items#7"},
    {"a6", "Tokno.StringFunkcja.items#8"},
    {"a7", "Tokno.StringFunkcja.items#9"},
    {"a8", "Tokno.StringFunkcja.items#10"},
    {"textSlot", "compare_dialog.field_text_slot.text"},
    // a time relay of the logic wizard
    {"kind", "Tokno.ltimersgrid.items#1"},
    {"trigger", "Tokno.ltimersgrid.items#2"},
    {"reset", "Tokno.ltimersgrid.items#3"},
    {"output", "Tokno.ltimersgrid.items#4"},
    {"seconds", "Tokno.ltimersgrid.items#5"},
    // a tile of the app screen
    {"type", "Twinscreen.widget_type_label.text"},
    {"description", "Twinscreen.widget_text_label.text"},
    {"left", "compare_dialog.field_tile_left.text"},
    {"top", "compare_dialog.field_tile_top.text"},
    {"a", "compare_dialog.field_tile_property.text=1"},
    {"b", "compare_dialog.field_tile_property.text=2"},
    {"c", "compare_dialog.field_tile_property.text=3"},
    {"d", "compare_dialog.field_tile_property.text=4"},
};

// Resolves one reference and cleans the result, so that an accelerator or closing colon of the
// control does not end up in the middle of a joined label. A reference carries an argument or an
// entry number, not both: '=' is tested first, and a '#' before it would be passed on as part of
// the key.
QString textOf(const QString& ref) {
    if (ref.contains('=')) {
        // "compare_dialog.field_tile_property.text=2" looks up the part before the '=' and puts
        // "2" in place of the text's marker, which lets several rows share one text.
        return cleanedLabel(ids(qPrintable(ref.section('=', 0, 0))).arg(ref.section('=', 1)));
    }
    // Without a '#' section() returns the whole reference, so this call serves plain keys as well.
    const QString text = ids(qPrintable(ref.section('#', 0, 0)));
    // Entries count from 0, so "items#2" is the third one. value() gives an empty string for a
    // number past the end instead of failing, and labelOf() then drops the whole label.
    return cleanedLabel(ref.contains('#') ? text.split('|').value(ref.section('#', 1).toInt())
                                          : text);
}

// Empty when a part has no text: a half label is no name.
QString labelOf(const char* refs) {
    QStringList parts;
    for (const QString& ref : QString(refs).split('+')) {
        parts << textOf(ref);
        // Tested after the cleaning in textOf(), so a text made of nothing but a colon or an
        // ampersand counts as empty too.
        if (parts.back().isEmpty()) {
            return {};
        }
    }
    // The parts keep the order of the references: COMM.sendHour reads as the text of
    // Tokno.sendlogtime_label, a dash, then that of compare_dialog.field_hour.
    return parts.join(" – ");
}

// The array is taken by reference so that its length is deduced and tables of different sizes can
// share the search. The whole key has to match, case included. The returned pointer leads into a
// constant table, so it stays valid and must not be deleted.
template <std::size_t N>
const FieldText* find(const FieldText (&table)[N], const QString& key) {
    for (const FieldText& t : table) {
        if (key == t.key) {
            return &t;
        }
    }
    return nullptr;
}

// The group a key lies in and the row's name within it.
std::optional<std::pair<const FieldText*, QString>> groupOf(const QString& key) {
    for (const FieldText& g : kGroups) {
        // The added dot makes the match end at a whole name: "EVNT.acLost." does not fit a key
        // that merely begins with the same letters. A key that is the group itself, with no row
        // after it, finds nothing. No group in the table lies within another, so their order does
        // not matter; a nested one would have to stand before its parent.
        const QString prefix = QString(g.key) + '.';
        if (key.startsWith(prefix)) {
            // "EVNT.acLost.smsTo" gives the entry of EVNT.acLost and the row name "smsTo". The
            // names in kRows have no dots, so a key that goes deeper than one level below its
            // group finds its group but no row.
            return std::pair{&g, key.mid(prefix.size())};
        }
    }
    return std::nullopt;
}

// The wizard's four conditions are fields of their own ("condition2Function"), named as one.
QString withoutConditionNumber(const QString& key) {
    // The digit must be followed by a word character, which is captured and put back:
    // "LOGBIN.blocks.condition2Function" becomes "LOGBIN.blocks.conditionFunction".
    // "LOGBIN.blocks.conditionCount" has no digit there and passes unchanged. Being static, the
    // pattern is built only once.
    static const QRegularExpression condition(R"(\.condition\d(\w))");
    // replace() changes the string it is called on, hence the copy of the constant key.
    return QString(key).replace(condition, ".condition\\1");
}

// The outcome of a lookup. A field of kFields sets text alone, a known row of a group sets both,
// and an unknown field leaves both null. A known group with an unknown row sets group alone, so
// text has to be tested even when group is set.
struct Entry {
    const FieldText* group = nullptr;  // for a row of a group
    const FieldText* text = nullptr;
};

Entry entryOf(const QString& fieldKey) {
    const QString key = withoutConditionNumber(fieldKey);
    // The full key goes first, so an entry in kFields can give a field inside a group a name of
    // its own, without the group's title.
    if (const FieldText* t = find(kFields, key)) {
        return {nullptr, t};
    }
    const auto group = groupOf(key);
    // "INPUT.inputs.onRestore.pushClass" is not in kFields; it pairs the group
    // INPUT.inputs.onRestore with the row pushClass, the same row entry that the other
    // notification groups use.
    return group ? Entry{group->first, find(kRows, group->second)} : Entry{};
}

}  // namespace

// Takes its argument by value and edits that copy. "&Name :" loses the ampersand, then the colon,
// then the space that stood before it, and comes out as "Name".
QString cleanedLabel(QString text) {
    text.remove('&');
    // Trimmed before the loop as well, since a space after the colon would hide it from
    // endsWith().
    text = text.trimmed();
    while (text.endsWith(':')) {
        text.chop(1);
    }
    return text.trimmed();
}

QString tableLabel(const QString& fieldKey) {
    const Entry e = entryOf(fieldKey);
    // An unknown field has no text and yields an empty label, which the next test returns as it
    // is.
    const QString label = e.text ? labelOf(e.text->label) : QString();
    // A field outside any group is finished here. A row without a label ends here too, so that a
    // group's title is not shown alone as if it named the field.
    if (!e.group || label.isEmpty()) {
        return label;
    }
    const QString title = labelOf(e.group->label);
    // "WIRE.notifyA.smsTo" becomes the text of Tokno.temp1_send, a colon, then the first entry of
    // Tokno.inputs_sendgrid_viol. A missing title empties the whole name, because the bare row
    // label would be the same for every group.
    return title.isEmpty() ? QString() : title + ": " + label;
}

QStringList fieldChoices(const QString& fieldKey) {
    // Only the field's or row's own entry is asked for choices; a group's entry is not consulted.
    const FieldText* t = entryOf(fieldKey).text;
    if (!t || !t->choices) {
        return {};
    }
    const QString choices = t->choices;
    // "@Tokno.input_hardtype" splits into the window "Tokno" and the control "input_hardtype".
    // listTexts() also gets the section and the field's path within it, "inputs.hardwareType" for
    // INPUT.inputs.hardwareType. A key whose first part is no section name gives an empty list.
    if (choices.startsWith('@')) {
        const auto section = sectionByName(fieldKey.section('.', 0, 0).toStdString());
        const QString control = choices.mid(1);
        return section ? listTexts(control.section('.', 0, 0), control.section('.', 1), *section,
                                   fieldKey.section('.', 1).toStdString())
                       : QStringList();
    }
    // The position in the list is the stored value: for OPT.scriptMethod 0 is the text of
    // Tokno.method_wizard and 1 that of Tokno.method_editor. The order of the references in the
    // table therefore must not change.
    QStringList out;
    for (const QString& ref : choices.split('|')) {
        // An empty text is added like any other; leaving it out would move the words after it to
        // the wrong values.
        out << textOf(ref);
    }
    return out;
}

}  // namespace nerim::app
