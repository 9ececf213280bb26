/*
 * Implements a save dialog as an asynchronous command. The handler moves to the main thread, reads
 * the arguments, builds the dialog and returns once it is shown; the call is answered later, from
 * the response signal. Until then the call and the scope live in a heap object that the signal
 * handler deletes together with the dialog's reference.
 */
#include "framework/plugins/dialog_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/runtime.hpp"

#include <filesystem>

namespace halvoren::framework::plugins {

using bridge::ArgReader;

namespace {
struct SaveRequest {
    Call call;
    std::shared_ptr<acl::FsScope> scope;
};

void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters) {
    if (!filters.is_array()) return;
    for (const auto& f : filters) {
        // Entries of the wrong shape are skipped without failing the call. An extension "png"
        // becomes the pattern "*.png".
        if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        if (f.contains("name") && f["name"].is_string()) gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
        for (const auto& ext : f["extensions"])
            if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* request = static_cast<SaveRequest*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        // GTK returns null when the choice has no local path; the page then gets null, as for a
        // cancelled dialog.
        std::string path = chosen ? chosen : "";
        g_free(chosen);
        if (path.empty()) request->call.responder.ok(nullptr);
        else {
            // The scope is widened before the answer goes out, so a write the page sends on
            // receiving the path already finds it allowed.
            request->scope->allow_file(path);
            request->call.responder.ok(path);
        }
    } else {
        request->call.responder.ok(nullptr);
    }
    delete request;
    g_object_unref(dialog);
}
}  // namespace

DialogPlugin::DialogPlugin(bridge::CommandRouter& router, std::shared_ptr<acl::FsScope> scope, WindowLookup lookup) {
    router.add(command_name("dialog", "save"), [scope, lookup](Call call) {
        post_to_main([scope, lookup, call = std::move(call)]() mutable {
            ArgReader args(call);
            auto title = args.optional<std::string>("title");
            auto default_path = args.optional<std::string>("defaultPath");
            auto filters = args.optional<nlohmann::json>("filters");
            // Each argument has two layers: the outer one fails on a value that cannot be read,
            // the inner one is empty when the argument is absent. All are checked before a dialog
            // exists, so these early returns have nothing to free.
            if (!title) return call.responder.fail(title.error());
            if (!default_path) return call.responder.fail(default_path.error());
            if (!filters) return call.responder.fail(filters.error());
            GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                title->value_or("Save").c_str(), lookup(call.caller.window_label), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (*default_path) {
                std::filesystem::path p(**default_path);
                // "/home/u/a.txt" sets the folder "/home/u" and the name "a.txt"; a bare "a.txt"
                // sets the name alone.
                if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
                gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
            }
            if (*filters) add_filters(chooser, **filters);
            // The call is moved away here, so its window label and arguments must be used before
            // this line.
            auto* request = new SaveRequest{std::move(call), scope};
            g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        });
    });
}

}  // namespace halvoren::framework::plugins
