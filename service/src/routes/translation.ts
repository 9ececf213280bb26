import { z } from "zod";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { ApiError } from "../core/errors.ts";
import { messageRow, type MessageRow } from "../domain/messages.ts";
import { ctxReadable } from "./channels.ts";

export const TRANSLATE_MAX_CHARS = 5000;
const WORK_MS = 150;

/**
 * There is no translation engine on loopback. With DEMO_TRANSLATION=1 a stand-in "translates" by
 * tagging the text with the target language and "transcribes" a voice note to a fixed line, through the
 * same asynchronous answers and frames as the hosted service; without it both answer 503 and /config
 * reports the features off.
 */
export const translationEnabled = () => process.env.DEMO_TRANSLATION === "1";

function target(ctx: Ctx) {
  if (!translationEnabled()) throw new ApiError(503, "feature_disabled", "Translation and transcription are not available on this service");
  const r = ctxReadable(ctx);
  return { ...r, message: messageRow(ctx.svc, r.channel.id, ctx.params.message!) };
}

const transcriptOf = (m: MessageRow) => {
  const voice = JSON.parse(m.body).voice as { duration: number } | undefined;
  return voice ? `(voice note, ${Math.round(voice.duration)} s)` : null;
};

function push(svc: Service, userId: string, teamId: string, type: string, payload: Record<string, unknown>) {
  svc.hub.toUsers(teamId, [userId], { type, payload });
}

export function registerTranslationRoutes(r: Router) {
  r.post("/teams/:team/channels/:channel/messages/:message/translate", async (ctx) => {
    const { target_lang } = await ctx.body(z.object({ target_lang: z.string().regex(/^[a-z]{2,3}(-[A-Za-z]{2,4})?$/, "target_lang must be a language code") }));
    const { channel, message } = target(ctx);
    const transcript = transcriptOf(message);
    const source = transcript ?? message.content;
    if (!source.trim()) throw new ApiError(422, "nothing_to_translate", "This message has no text");
    if (source.length > TRANSLATE_MAX_CHARS) throw new ApiError(422, "too_long", "This message is too long to translate");
    const userId = ctx.userId;
    ctx.svc.later(WORK_MS, () => {
      if (transcript) push(ctx.svc, userId, channel.team_id, "transcript_ready", { channel_id: channel.id, message_id: message.id, status: "ready", transcript, source_lang: "en" });
      push(ctx.svc, userId, channel.team_id, "translation_ready", { channel_id: channel.id, message_id: message.id, target_lang, status: "ready", translation: `[${target_lang}] ${source}`, source_lang: "en" });
    });
    // The transcript of a voice note comes with its own frame; the key is always there for the client to read.
    return { status: transcript ? "transcribing" : "translating", translation: null, source_lang: null, transcript: null };
  });

  r.post("/teams/:team/channels/:channel/messages/:message/transcribe", (ctx) => {
    const { channel, message } = target(ctx);
    const transcript = transcriptOf(message);
    if (!transcript) throw new ApiError(422, "not_voice", "Only voice notes can be transcribed");
    const userId = ctx.userId;
    ctx.svc.later(WORK_MS, () => push(ctx.svc, userId, channel.team_id, "transcript_ready", { channel_id: channel.id, message_id: message.id, status: "ready", transcript, source_lang: "en" }));
    return { status: "transcribing", transcript: null, source_lang: null };
  });
}
