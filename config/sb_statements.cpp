// Dispatch of a calibration statement to its handler by its first keyword.
#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "core/err.h"

// The keyword is already consumed, so each handler reads on from the word after it in r->in. There
// are two failure paths: r->status marks this statement as failed and lets a file read go on to
// the next line, while a nonzero return value ends the whole read at once.
int32_t sb_statement(sb_read_t *r, int32_t kw)
{
    // Handlers that serve several keywords are passed kw to tell them apart; those for Camera,
    // Light and LLC serve one each and take only the read state. A new keyword needs a case here
    // as well as in its handler, or it falls to the default.
    switch (kw) {
    // The system statement: the first word names the system type.
    case KW_HVT: case KW_BORELXR: case KW_BORELGP: case KW_BORELXRGP: case KW_ARDENHVT:
    case KW_BORELVS: case KW_BORELXRICO: case KW_BORELGPICO: case KW_BORELXRGPICO: case KW_DUNLIN:
    case KW_KITE: case KW_TRU: case KW_TFX: case KW_MICROFALLOWIN: case KW_RDX: case KW_LMW:
    case KW_TFXSI: case KW_BORELDELTA: case KW_QPR250: case KW_OBU: case KW_KQ6000: case KW_HVTCAN:
    case KW_ARDENFP: case KW_ARDENPH: case KW_RDXCAN: case KW_WSHVT: case KW_KQ600S: case KW_KQ600P:
    case KW_LMW_CAN: case KW_KQ7000: case KW_WSHVTCAN: case KW_TRU_CAN: case KW_KQ700S: case KW_KQ700P:
    case KW_SPECIAL:
    // These share the handler of the system words above, so sb_stmt_identity receives both kinds
    // and has to separate them by kw.
    case KW_INSTRNAME: case KW_UNIT: case KW_VERSION: case KW_INSTRCOMM: case KW_MACADDRESS:
    case KW_INVERTDATA: case KW_TOUCHSCREEN: case KW_NOINTENSAVG: case KW_PENDENTMENU: case KW_REMOTE:
    case KW_IGNOREDUALBRUSHMOTOR: case KW_IGNOREFOCUSNDW: case KW_IGNORELAPS: case KW_IGNOREPZT:
    case KW_IGNOREWAND: case KW_IGNOREZOOM: case KW_RINGSPOT:
        return sb_stmt_identity(r, kw);
    case KW_CAMERA:
        return sb_stmt_camera(r);
    case KW_LIGHT:
        return sb_stmt_light(r);
    case KW_LLC:
    case KW_ADC:
        // The two labels share one body but not one handler: LLC has its own, while ADC joins the
        // scanner statements below and needs kw passed along.
        return kw == KW_LLC ? sb_stmt_llc(r) : sb_stmt_scanner(r, kw);
    case KW_NOMMAG: case KW_SYSMAG: case KW_SCANCAL: case KW_SDCCAL: case KW_RADCRVFOCCAL:
    case KW_RADCRVPWRCAL: case KW_PZTPWR: case KW_PIFOC: case KW_PZTID: case KW_PIFOCTYPE:
    case KW_PIFOCPOLARITY: case KW_RAMP:
        return sb_stmt_scanner(r, kw);
    case KW_MOTIONCTRL: case KW_XAXISBACKLASH: case KW_YAXISBACKLASH: case KW_ZAXISBACKLASH:
    case KW_ZAXISCAL: case KW_ZENCODER: case KW_ZCANCLOSEDLOOP:
    case KW_AXISCOMP_A: case KW_AXISCOMP_B: case KW_AXISCOMP_P: case KW_AXISCOMP_R:
    case KW_AXISCOMP_T: case KW_AXISCOMP_X: case KW_AXISCOMP_Y: case KW_AXISCOMP_Z:
    case KW_PIDVALS_A: case KW_PIDVALS_B: case KW_PIDVALS_P: case KW_PIDVALS_R:
    case KW_PIDVALS_T: case KW_PIDVALS_X: case KW_PIDVALS_Y: case KW_PIDVALS_Z:
    case KW_POSINSTR: case KW_TEMPSENSOR: case KW_TURRET: case KW_ZOOM: case KW_DIFFDISKRATE:
    case KW_DIFFDISKFRACTION: case KW_SLEEPTIMEOUT: case KW_ENCODEDRADIUSSCALE: case KW_INTFRADIUSSCALE:
        return sb_stmt_motion(r, kw);
    case KW_DYNWAVEGEN: case KW_WMCOMM: case KW_WMMAXBUCKETS: case KW_WMMONOPD: case KW_WMSYSGAIN:
    case KW_WMTUNERANGE: case KW_WMTUNERATE: case KW_ABSWAVEMETER: case KW_TFXSIINVERTDATA:
        return sb_stmt_wave(r, kw);
    case KW_TFXMATERIALS: case KW_TFXSYS: case KW_TFXDMISCALE: case KW_TFXIMAGEROT: case KW_TFXZEROPTPOS:
    case KW_TFXDISPER: case KW_TFXAVGK0: case KW_TFXDMICENTER: case KW_TFXTILTCENTER:
    case KW_TFXZEROGAGEPER: case KW_TFXSYSINITPER: case KW_TFXTEMPERATURE: case KW_TFXLOG:
        return sb_stmt_tfx(r, kw);
    case KW_HVTENCZOOMCONFIG: case KW_HVTENCZOOMBACKLASH: case KW_HVTENCZOOMPROGLIM:
    case KW_HVTENCZOOMWANDLIM: case KW_HVTENCZOOMSTDMAGS: case KW_HVTENCZOOMCALFILE:
        return sb_stmt_enc_zoom(r, kw);
    default:
        // Fails only this statement through r->status. Returning NO_ERROR lets a file read skip
        // the rest of the line and go on, so one unknown statement does not hide errors further
        // down.
        rd_unexpected(r);
        return NO_ERROR;
    }
}
